// SPDX-License-Identifier: BSD-2-Clause
// The four functions at the processor's speed.
#include "dispatch.h"
#include "func5.h"
#include "own.h"
#include "recurrence.h"

#if defined(__GNUC__)
#define HAMHASH_SINGLE_NOINLINE __attribute__((noinline))
#else
#define HAMHASH_SINGLE_NOINLINE
#endif

namespace {

// The first call picks the path, apart, reached by a jump: inline, gcc
// kept key and len in saved registers across pick() on every call (and
// set up that frame before the length test, which cost func4 14% on 4-byte
// keys).
template <int f>
HAMHASH_SINGLE_NOINLINE u_int32_t first_call(const void *key, u_int32_t len) {
  return hamhash_lib::path().single->fn[f](key, len);
}

// Short keys without a call: for func4 from 8 bytes without a loop, else
// two bytes a step, whose loop end the processor cannot predict when lengths
// vary, as in a loop of one's own.  Longer ones jump to the path's kernel.
template <class F, int f>
u_int32_t single(const void *key, u_int32_t len) {
  if (len < hamhash_lib::kShort) {
    return F::short_key(static_cast<const u_int8_t *>(key), len);
  }
  const hamhash_lib::Path *p = hamhash_lib::chosen.load(std::memory_order_acquire);
  if (p == nullptr) {
    return first_call<f>(key, len);
  }
  return p->single->fn[f](key, len);
}

}  // namespace

extern "C" {

u_int32_t hamhash_own2(const void *key, u_int32_t len) {
  return single<hamhash_rec::Func2, hamhash_lib::kFunc2>(key, len);
}
u_int32_t hamhash_own3(const void *key, u_int32_t len) {
  return single<hamhash_rec::Func3, hamhash_lib::kFunc3>(key, len);
}
u_int32_t hamhash_own4(const void *key, u_int32_t len) {
  return single<hamhash_rec::Func4, hamhash_lib::kFunc4>(key, len);
}
u_int32_t hamhash_own5(const void *key, u_int32_t len) {
  return hamhash_func5::update(0, key, len);
}
const char *hamhash_path(void) { return hamhash_lib::path().name; }

}  // extern "C"

HAMHASH_ALIAS(u_int32_t hamhash2(const void *, u_int32_t), hamhash_own2);
HAMHASH_ALIAS(u_int32_t hamhash3(const void *, u_int32_t), hamhash_own3);
HAMHASH_ALIAS(u_int32_t hamhash4(const void *, u_int32_t), hamhash_own4);
HAMHASH_ALIAS(u_int32_t hamhash5(const void *, u_int32_t), hamhash_own5);
