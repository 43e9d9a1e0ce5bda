// SPDX-License-Identifier: BSD-2-Clause
// The single-key kernel on NEON, which every 64-bit ARM processor has: four
// lanes, four blocks a round.
#include "single_kernel.h"

#if defined(HAMHASH_MANY_NEON)
#include <arm_neon.h>

#include <cstring>

namespace hamhash_single {
namespace {

struct Neon {
  static constexpr size_t kWidth = 4;
  static constexpr size_t kBlocks = 4;
  static constexpr bool kQuads = false;
  using Reg = uint32x4_t;

  static Reg splat(u_int32_t x) { return vdupq_n_u32(x); }
  static Reg widen(const u_int8_t *p) {
    u_int32_t w;
    std::memcpy(&w, p, sizeof w);
    const uint16x8_t h = vmovl_u8(vreinterpret_u8_u32(vdup_n_u32(w)));
    return vmovl_u16(vget_low_u16(h));
  }
  static Reg loadu32(const u_int32_t *p) { return vld1q_u32(p); }
  static Reg add(Reg a, Reg b) { return vaddq_u32(a, b); }
  static Reg and_(Reg a, Reg b) { return vandq_u32(a, b); }
  static Reg mul(Reg a, Reg b) { return vmulq_u32(a, b); }
  static u_int32_t sum(Reg a) { return vaddvq_u32(a); }
};

}  // namespace
}  // namespace hamhash_single

const hamhash_lib::Single hamhash_lib::kSingleNeon =
    hamhash_single::singles<hamhash_single::Neon>();
#endif
