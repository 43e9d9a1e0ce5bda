// SPDX-License-Identifier: BSD-2-Clause
// Many keys at once: the entry points.  Independent keys side by side
// keep the processor busy where one key's chain of steps would leave it
// waiting.
#include "dispatch.h"
#include "own.h"

namespace {

// Fewer keys than this fill too few lanes to pay for putting them there.
constexpr size_t kFewest = 4;

// The library's own single calls, for batches too small for the lanes.
const ham_hash_fn kOne[hamhash_lib::kFuncs] = {hamhash_own2, hamhash_own3, hamhash_own4,
                                               hamhash_own5};

void batch(hamhash_lib::Func f, const void *const *keys, const u_int32_t *lens, u_int32_t *values,
           size_t n) {
  if (n < kFewest) {
    for (size_t i = 0; i < n; i++) {
      values[i] = kOne[f](keys[i], lens[i]);
    }
    return;
  }
  hamhash_lib::path().many->kernel[f](keys, lens, values, n);
}

}  // namespace

extern "C" {

void hamhash_many(ham_hash_fn fn, const void *const *keys, const u_int32_t *lens, u_int32_t *values,
                  size_t n) {
  const int f = n >= kFewest ? hamhash_lib::recognise(fn) : -1;
  if (f >= 0) {
    batch(static_cast<hamhash_lib::Func>(f), keys, lens, values, n);
    return;
  }
  for (size_t i = 0; i < n; i++) {
    values[i] = fn(keys[i], lens[i]);
  }
}

void hamhash_many2(const void *const *keys, const u_int32_t *lens, u_int32_t *values, size_t n) {
  batch(hamhash_lib::kFunc2, keys, lens, values, n);
}
void hamhash_many3(const void *const *keys, const u_int32_t *lens, u_int32_t *values, size_t n) {
  batch(hamhash_lib::kFunc3, keys, lens, values, n);
}
void hamhash_many4(const void *const *keys, const u_int32_t *lens, u_int32_t *values, size_t n) {
  batch(hamhash_lib::kFunc4, keys, lens, values, n);
}
void hamhash_many5(const void *const *keys, const u_int32_t *lens, u_int32_t *values, size_t n) {
  batch(hamhash_lib::kFunc5, keys, lens, values, n);
}

}  // extern "C"
