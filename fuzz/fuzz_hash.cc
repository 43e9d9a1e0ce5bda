// SPDX-License-Identifier: BSD-2-Clause
// Every input, at its own address and copied one byte off, must give each
// function's plain per-byte value, and so must the input cut into pieces
// for the incremental calls.  The fuzzer picks the cuts too: the input's
// last bytes, read from the end, are the lengths of the pieces (0 to 255)
// from the front, and once they run out the rest is one piece.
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
  for (const ref::Update &u : ref::kUpdates) {
    std::uint32_t h = 0;
    std::size_t at = 0;
    for (std::size_t tail = size; at < size;) {
      std::size_t n = tail != 0 ? data[--tail] : size - at;
      if (n > size - at) n = size - at;
      h = u.lib(h, data + at, n);
      at += n;
    }
    if (h != u.reference(data, size)) __builtin_trap();
  }
  return 0;
}
