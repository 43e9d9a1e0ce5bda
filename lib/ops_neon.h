// SPDX-License-Identifier: BSD-2-Clause
// NEON's operations on four 32-bit lanes, for the kernels of both families.
//
// Internal linkage, as in the kernels: each file compiles these with its
// own instruction set.
#ifndef HAMHASH_LIB_OPS_NEON_H
#define HAMHASH_LIB_OPS_NEON_H

#include <arm_neon.h>

#include <cstring>

#include "recurrence.h"

namespace hamhash_ops {
namespace {  // NOLINT(cert-dcl59-cpp,google-build-namespaces): see above

struct Neon {
  static constexpr size_t kWidth = 4;
  using Reg = uint32x4_t;

  static Reg splat(u_int32_t x) { return vdupq_n_u32(x); }
  // NEON's loads and stores take any alignment.
  static Reg loadu32(const u_int32_t *p) { return vld1q_u32(p); }
  static Reg load32(const u_int32_t *p) { return vld1q_u32(p); }
  static void store(u_int32_t *p, Reg a) { vst1q_u32(p, a); }
  static void storeu(u_int32_t *p, Reg a) { vst1q_u32(p, a); }
  // Four bytes, one a lane.
  static Reg widen(const u_int8_t *p) {
    u_int32_t w;
    std::memcpy(&w, p, sizeof w);
    const uint16x8_t h = vmovl_u8(vreinterpret_u8_u32(vdup_n_u32(w)));
    return vmovl_u16(vget_low_u16(h));
  }

  static Reg add(Reg a, Reg b) { return vaddq_u32(a, b); }
  static Reg xor_(Reg a, Reg b) { return veorq_u32(a, b); }
  static Reg and_(Reg a, Reg b) { return vandq_u32(a, b); }
  static Reg mul(Reg a, Reg b) { return vmulq_u32(a, b); }
  static Reg mul(Reg a, u_int32_t m) { return vmulq_n_u32(a, m); }
  template <int s>
  static Reg shl(Reg a) {
    return vshlq_n_u32(a, s);
  }
  // Byte b of each lane, zeros above it.
  template <int b>
  static Reg byte(Reg a) {
    if constexpr (b == 0) {
      return vandq_u32(a, vdupq_n_u32(0xffU));
    } else if constexpr (b == 3) {
      return vshrq_n_u32(a, 24);
    } else {
      return vandq_u32(vshrq_n_u32(a, 8 * b), vdupq_n_u32(0xffU));
    }
  }
  static u_int32_t sum(Reg a) { return vaddvq_u32(a); }
};

}  // namespace
}  // namespace hamhash_ops

#endif
