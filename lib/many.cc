// SPDX-License-Identifier: BSD-2-Clause
// Many keys at once.
#include "hamhash.h"

extern "C" void hamhash_many(ham_hash_fn fn, const void *const *keys, const u_int32_t *lens,
                             u_int32_t *values, size_t n) {
  for (size_t i = 0; i < n; i++) {
    values[i] = fn(keys[i], lens[i]);
  }
}
