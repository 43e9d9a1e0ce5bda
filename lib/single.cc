// SPDX-License-Identifier: BSD-2-Clause
// The four functions at the processor's speed, and the plain C++ kernel
// that runs everywhere, big-endian hosts included.
#include <cstring>

#include "single_kernel.h"

namespace hamhash_single {
namespace {

// Eight lanes of plain integers, as two blocks of four: eight independent
// chains for any processor (and loops that compilers may vectorise).
struct Portable {
  static constexpr size_t kWidth = 4;
  static constexpr size_t kBlocks = 2;
  static constexpr bool kQuads = false;
  struct Reg {
    u_int32_t v[kWidth];
  };

  template <class Op>
  HAMHASH_SINGLE_INLINE static Reg zip(Reg a, const Reg &b, Op op) {
    for (size_t i = 0; i < kWidth; i++) {
      a.v[i] = op(a.v[i], b.v[i]);
    }
    return a;
  }
  HAMHASH_SINGLE_INLINE static Reg splat(u_int32_t x) { return {{x, x, x, x}}; }
  HAMHASH_SINGLE_INLINE static Reg widen(const u_int8_t *p) { return {{p[0], p[1], p[2], p[3]}}; }
  HAMHASH_SINGLE_INLINE static Reg loadu32(const u_int32_t *p) {
    Reg r;
    std::memcpy(r.v, p, sizeof r.v);
    return r;
  }
  HAMHASH_SINGLE_INLINE static Reg add(Reg a, Reg b) {
    return zip(a, b, [](u_int32_t x, u_int32_t y) { return x + y; });
  }
  HAMHASH_SINGLE_INLINE static Reg mul(Reg a, Reg b) {
    return zip(a, b, [](u_int32_t x, u_int32_t y) { return x * y; });
  }
  HAMHASH_SINGLE_INLINE static Reg and_(Reg a, Reg b) {
    return zip(a, b, [](u_int32_t x, u_int32_t y) { return x & y; });
  }
  HAMHASH_SINGLE_INLINE static u_int32_t sum(Reg a) { return a.v[0] + a.v[1] + a.v[2] + a.v[3]; }
};

}  // namespace
}  // namespace hamhash_single

const hamhash_lib::Single hamhash_lib::kSinglePortable =
    hamhash_single::singles<hamhash_single::Portable>();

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

u_int32_t hamhash2(const void *key, u_int32_t len) {
  return single<hamhash_rec::Func2, 0>(key, len);
}
u_int32_t hamhash3(const void *key, u_int32_t len) {
  return single<hamhash_rec::Func3, 1>(key, len);
}
u_int32_t hamhash4(const void *key, u_int32_t len) {
  return single<hamhash_rec::Func4, 2>(key, len);
}
// One multiply, then one xor, for each byte: no regrouping gives the same
// value, so every path runs this chain.
u_int32_t hamhash5(const void *key, u_int32_t len) {
  return hamhash_rec::steps5(0, static_cast<const u_int8_t *>(key), len);
}
const char *hamhash_path(void) { return hamhash_lib::path().name; }

}  // extern "C"
