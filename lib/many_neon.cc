// SPDX-License-Identifier: BSD-2-Clause
// The batch kernel on NEON, which every 64-bit ARM processor has: four
// lanes, two registers of them for groups of short keys.
#include "many_kernel.h"

#if defined(HAMHASH_MANY_NEON)
#include "ops_neon.h"

namespace hamhash_batch {
namespace {

struct Neon : hamhash_ops::Neon {
  static constexpr size_t kKeys = kWidth;  // keys side by side, one a lane
  using Row = uint32x4_t;

  HAMHASH_BATCH_INLINE static Row head(const u_int8_t *k, u_int32_t len) {
    const Block b = right_aligned(k, len);
    return vreinterpretq_u32_u64(vcombine_u64(vcreate_u64(b.lo), vcreate_u64(b.hi)));
  }
  static Row load(const u_int8_t *p) { return vreinterpretq_u32_u8(vld1q_u8(p)); }
  HAMHASH_BATCH_INLINE static Row tail(const u_int8_t *end, u_int32_t len) {
    return vreinterpretq_u32_u8(vandq_u8(vld1q_u8(end - 16), vld1q_u8(kTail.at[len])));
  }
  // t[q] holds word q of each row.
  static void transpose(const Row *r, Reg *t) {
    const uint32x4x2_t a = vtrnq_u32(r[0], r[1]);  // r0[0] r1[0] r0[2] r1[2], r0[1] r1[1] ...
    const uint32x4x2_t b = vtrnq_u32(r[2], r[3]);
    t[0] = vcombine_u32(vget_low_u32(a.val[0]), vget_low_u32(b.val[0]));
    t[1] = vcombine_u32(vget_low_u32(a.val[1]), vget_low_u32(b.val[1]));
    t[2] = vcombine_u32(vget_high_u32(a.val[0]), vget_high_u32(b.val[0]));
    t[3] = vcombine_u32(vget_high_u32(a.val[1]), vget_high_u32(b.val[1]));
  }
};

}  // namespace

const Kernels kNeon = kernels<Two<Neon>, Neon>();

}  // namespace hamhash_batch
#endif
