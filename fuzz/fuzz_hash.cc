// SPDX-License-Identifier: BSD-2-Clause
// Every input, at its own address and copied one byte off, must give each
// function's plain per-byte value.
#include <cstdint>
#include <cstring>
#include <vector>

#include "reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::vector<unsigned char> moved(size + 1);
  if (size != 0) std::memcpy(moved.data() + 1, data, size);
  const auto len = static_cast<u_int32_t>(size);
  for (const ref::Func &f : ref::kFuncs) {
    const std::uint32_t want = f.reference(data, size);
    if (f.lib(data, len) != want || f.lib(moved.data() + 1, len) != want) __builtin_trap();
  }
  return 0;
}
