// SPDX-License-Identifier: BSD-2-Clause
// The single-key kernel in plain C++, which runs everywhere, big-endian
// hosts included.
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
