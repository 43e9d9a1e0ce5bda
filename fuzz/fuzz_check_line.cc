// SPDX-License-Identifier: BSD-2-Clause
// The check mode reads lines anyone may have written: any text must parse
// or be refused, never crash, and what the output writes must read back as
// the values and name it was made of.  The first 17 bytes choose the
// functions, the notation and the values; the rest is a line and a name.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "check.h"
#include "functions.h"
#include "output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  constexpr std::size_t kHead = 1 + sizeof(std::uint32_t) * hamhash_cli::kNumFunctions;
  if (size < kHead) return 0;
  bool chosen[hamhash_cli::kNumFunctions];
  for (int f = 0; f < hamhash_cli::kNumFunctions; f++) chosen[f] = (data[0] >> f & 1) != 0;
  chosen[0] = chosen[0] || (data[0] & 15) == 0;
  const bool decimal = (data[0] & 16) != 0;
  std::uint32_t values[hamhash_cli::kNumFunctions];
  std::memcpy(values, data + 1, sizeof values);
  for (int f = 0; f < hamhash_cli::kNumFunctions; f++) values[f] = chosen[f] ? values[f] : 0;
  const std::string_view text(reinterpret_cast<const char *>(data) + kHead, size - kHead);

  std::uint32_t got[hamhash_cli::kNumFunctions];
  std::string name;
  hamhash_cli::ParseLine(text, chosen, decimal, got, &name);

  std::string line = hamhash_cli::FormatLine(values, chosen, decimal, text);
  line.pop_back();  // the "\n"
  // A name with a NUL is never read back; any other is, as it was.
  const bool read = hamhash_cli::ParseLine(line, chosen, decimal, got, &name);
  if (text.find('\0') != std::string_view::npos
          ? read
          : !read || name != text || std::memcmp(got, values, sizeof got) != 0)
    __builtin_trap();
  if (!hamhash_cli::Unescape(hamhash_cli::Escape(text), &name) || name != text) __builtin_trap();
  return 0;
}
