// SPDX-License-Identifier: BSD-2-Clause
// The check mode reads lines anyone may have written: any text must parse
// or be refused, never crash, and each line the command writes (through its
// own output path, into a file that stands in for stdout) must read back as
// the values and name it was made of.  The first 17 bytes choose the
// functions, the notation and the values; the rest is a line and a name.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "check.h"
#include "functions.h"
#include "output.h"

namespace {

// What the command wrote to stdout since the last call.
std::string Written() {
  static const int out = [] {
    const int fd = memfd_create("stdout", 0);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) __builtin_trap();
    return fd;
  }();
  if (!hamhash_cli::FlushOutput()) __builtin_trap();
  std::string text(static_cast<std::size_t>(lseek(out, 0, SEEK_END)), '\0');
  if (pread(out, &text[0], text.size(), 0) != static_cast<ssize_t>(text.size()) ||
      ftruncate(out, 0) != 0 || lseek(out, 0, SEEK_SET) != 0)
    __builtin_trap();
  return text;
}

}  // namespace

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

  // Every name reads back as it was, NUL bytes and all, from one line.
  hamhash_cli::EmitLine(values, chosen, decimal, text);
  std::string line = Written();
  if (line.empty() || line.back() != '\n') __builtin_trap();
  line.pop_back();
  if (line.find('\n') != std::string::npos ||
      !hamhash_cli::ParseLine(line, chosen, decimal, got, &name) || name != text ||
      std::memcmp(got, values, sizeof got) != 0)
    __builtin_trap();
  return 0;
}
