// SPDX-License-Identifier: BSD-2-Clause
// A batch read from the input: each key is a length byte, then that many
// bytes (fewer at the end of the input).  Length bytes from 128 on give
// long keys, up to about 5 KiB.  Every key gets a buffer of its exact size,
// and then the same keys lie back to back in one buffer of their total size,
// as on a page; the values get one of n words, so that a read or write
// outside them fails; each value must be the single call's.
// hamhash_many2 .. 5 as well.  HAMHASH_PATH picks the path under test.
#include <hamhash.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "path_asked.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::vector<std::unique_ptr<unsigned char[]>> owned;
  std::vector<const void *> keys;
  std::vector<u_int32_t> lens;
  std::size_t at = 0;
  while (at < size) {
    const unsigned b = data[at++];
    std::size_t len = b < 128 ? b : (b - 128) * 40 + (b & 7);
    len = len < size - at ? len : size - at;
    owned.emplace_back(len != 0 ? new unsigned char[len] : nullptr);
    if (len != 0) std::memcpy(owned.back().get(), data + at, len);
    keys.push_back(owned.back().get());
    lens.push_back(static_cast<u_int32_t>(len));
    at += len;
  }
  const std::size_t n = keys.size();
  std::size_t total = 0;
  for (const u_int32_t len : lens) total += len;
  const std::unique_ptr<unsigned char[]> page(new unsigned char[total]);
  std::vector<const void *> packed;
  for (std::size_t i = 0, to = 0; i < n; to += lens[i++]) {
    if (lens[i] != 0) std::memcpy(page.get() + to, keys[i], lens[i]);
    packed.push_back(page.get() + to);
  }
  const ham_hash_fn funcs[] = {__ham_func2, __ham_func3, __ham_func4, __ham_func5};
  void (*const manys[])(const void *const *, const u_int32_t *, u_int32_t *, size_t) = {
      hamhash_many2, hamhash_many3, hamhash_many4, hamhash_many5};
  for (const std::vector<const void *> *batch : {&keys, &packed}) {
    for (int f = 0; f < 4; f++) {
      const std::unique_ptr<u_int32_t[]> values(new u_int32_t[n]);
      const std::unique_ptr<u_int32_t[]> told(new u_int32_t[n]);
      hamhash_many(funcs[f], batch->data(), lens.data(), values.get(), n);
      manys[f](batch->data(), lens.data(), told.get(), n);
      for (std::size_t i = 0; i < n; i++) {
        const u_int32_t want = funcs[f]((*batch)[i], lens[i]);
        if (values[i] != want || told[i] != want) __builtin_trap();
      }
    }
  }
  return 0;
}
