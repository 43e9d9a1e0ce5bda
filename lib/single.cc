// SPDX-License-Identifier: BSD-2-Clause
// The four functions at the processor's speed, and the plain C++ kernel
// that runs everywhere, big-endian hosts included.
#include <cstring>

#include "func5.h"
#include "single_kernel.h"

namespace hamhash_single {
namespace {

// Eight lanes of plain integers, as two blocks of four: eight independent
// chains for any processor (and loops that compilers may vectorise).
struct Portable {
  static constexpr size_t kWidth = 4;
  static constexpr size_t kBlocks = 2;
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

// Short keys without a call: for func4 from 8 bytes without a loop, else
// two bytes a step, whose loop end the processor cannot predict when lengths
// vary, as in a loop of one's own.
// The kernel's call apart, reached by a jump: inlined, its frame was set up
// for every key (gcc 12 pushed registers before the length test), which
// cost func4 14% on 4-byte keys.
template <int f>
HAMHASH_SINGLE_NOINLINE u_int32_t long_key(const void *key, u_int32_t len) {
  return hamhash_lib::path().single->fn[f](key, len);
}

template <class F, int f>
u_int32_t single(const void *key, u_int32_t len) {
  if (len < hamhash_lib::kShort) {
    return F::short_key(static_cast<const u_int8_t *>(key), len);
  }
  return long_key<f>(key, len);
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
u_int32_t hamhash5(const void *key, u_int32_t len) {
  return hamhash_func5::update(0, key, len);
}
const char *hamhash_path(void) { return hamhash_lib::path().name; }

}  // extern "C"
