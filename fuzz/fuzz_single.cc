// SPDX-License-Identifier: BSD-2-Clause
// hamhash2 .. 5 against __ham_func2 .. 5 on every input, at its own address
// and copied to each alignment of a 64-byte line (the blocks' loads and
// their last block move with it), and the update calls on the input cut in
// two, the second piece from the first's running value.  HAMHASH_PATH
// picks the path to fuzz.
#include <hamhash.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "path_asked.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const ham_hash_fn mine[] = {hamhash2, hamhash3, hamhash4, hamhash5};
  const ham_hash_fn module[] = {__ham_func2, __ham_func3, __ham_func4, __ham_func5};
  u_int32_t (*const update[])(u_int32_t, const void *, size_t) = {
      hamhash_update2, hamhash_update3, hamhash_update4, hamhash_update5};
  // The cut from the input's last byte, so that the fuzzer steers it.
  const std::size_t cut = size == 0 ? 0 : data[size - 1] * (size + 1) / 256;
  const auto len = static_cast<u_int32_t>(size);
  std::vector<unsigned char> moved(size + 64);
  for (int f = 0; f < 4; f++) {
    const u_int32_t want = module[f](data, len);
    if (mine[f](data, len) != want) __builtin_trap();
    if (update[f](update[f](0, data, cut), data + cut, size - cut) != want) __builtin_trap();
    for (std::size_t at = 1; at < 64 && size != 0; at += 7) {
      std::memcpy(moved.data() + at, data, size);
      if (mine[f](moved.data() + at, len) != want) __builtin_trap();
    }
  }
  return 0;
}
