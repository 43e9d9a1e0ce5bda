// SPDX-License-Identifier: BSD-2-Clause
// func5's kernel on NEON, blocks of 128 bytes: each bit level one 128-bit
// register.  Two kernels: the prefix xors by carry-less multiplies (PMULL),
// or by a ladder of shifts for processors without them.  Built with
// +crypto; the ladder's kernel uses NEON alone, and each is only called
// where the processor has what it uses.
#include "func5.h"

#if defined(HAMHASH_FUNC5_NEON)
#include <arm_neon.h>

// Built without +crypto (without instruction_sets.txt's more), the file has
// no carry-less multiplies.
#if defined(__ARM_FEATURE_AES) || defined(__ARM_FEATURE_CRYPTO)
#define HAMHASH_FUNC5_PMULL 1
#endif

#include "func5_kernel.h"

namespace hamhash_func5 {
namespace {

constexpr std::array<u_int16_t, 128> in_order() {
  std::array<u_int16_t, 128> o{};
  for (u_int16_t i = 0; i < 128; i++) {
    o[i] = i;
  }
  return o;
}

constexpr Weights<128> kWeights = weights<128>(in_order());

// The prefix xor within each 64-bit half: a carry-less multiply by all
// ones, or a ladder of shifts.
template <bool kPmull>
struct Halves {
  HAMHASH_FUNC5_INLINE static uint64x2_t prefix(uint64x2_t x) {
    x = veorq_u64(x, vshlq_n_u64(x, 1));
    x = veorq_u64(x, vshlq_n_u64(x, 2));
    x = veorq_u64(x, vshlq_n_u64(x, 4));
    x = veorq_u64(x, vshlq_n_u64(x, 8));
    x = veorq_u64(x, vshlq_n_u64(x, 16));
    return veorq_u64(x, vshlq_n_u64(x, 32));
  }
};
#if defined(HAMHASH_FUNC5_PMULL)
template <>
struct Halves<true> {
  HAMHASH_FUNC5_INLINE static uint64x2_t prefix(uint64x2_t x) {
    const poly64x2_t p = vreinterpretq_p64_u64(x);
    const poly64x2_t ones = vreinterpretq_p64_u64(vdupq_n_u64(~std::uint64_t{0}));
    const uint64x2_t lo =
        vreinterpretq_u64_p128(vmull_p64(vgetq_lane_p64(p, 0), ~std::uint64_t{0}));
    const uint64x2_t hi = vreinterpretq_u64_p128(vmull_high_p64(p, ones));
    return vzip1q_u64(lo, hi);
  }
};
#endif

template <bool kPmull>
struct Neon {
  static constexpr size_t kBits = 128;
  static constexpr size_t kSide = 4;  // blocks side by side
  using Reg = uint8x16_t;
  struct Acc {
    int32x4_t lo, hi;  // the sums by the weights' low and high halves
  };

  static Reg zero() { return vdupq_n_u8(0); }
  static Reg xor_(Reg a, Reg b) { return veorq_u8(a, b); }
  static Reg and_(Reg a, Reg b) { return vandq_u8(a, b); }
  static Reg or_(Reg a, Reg b) { return vorrq_u8(a, b); }

  // One step of an 8x8 bit transpose of each 64-bit word: the bits m and
  // those n above them swap.
  template <int n>
  HAMHASH_FUNC5_INLINE static uint64x2_t swap(uint64x2_t x, std::uint64_t m) {
    const uint64x2_t t = vandq_u64(veorq_u64(x, vshrq_n_u64(x, n)), vdupq_n_u64(m));
    return veorq_u64(veorq_u64(x, t), vshlq_n_u64(t, n));
  }
  // Each 8-byte word as an 8x8 bit matrix, transposed: byte k then holds
  // bit k of the word's 8 bytes.  Its own inverse.
  HAMHASH_FUNC5_INLINE static Reg bits8x8(Reg r) {
    uint64x2_t x = vreinterpretq_u64_u8(r);
    x = swap<7>(x, 0x00aa00aa00aa00aaULL);
    x = swap<14>(x, 0x0000cccc0000ccccULL);
    return vreinterpretq_u8_u64(swap<28>(x, 0x00000000f0f0f0f0ULL));
  }

  // r's 128 bytes as 16 words of 8: byte k of each word, in the words'
  // order, to r[k].  Three halvings, each splitting the bytes by one bit of
  // k; unzip() undoes one.
  HAMHASH_FUNC5_INLINE static void unzip(Reg *r) {
    Reg o[8];
    for (size_t j = 0; j < 4; j++) {
      o[j] = vuzp1q_u8(r[2 * j], r[2 * j + 1]);
      o[j + 4] = vuzp2q_u8(r[2 * j], r[2 * j + 1]);
    }
    for (size_t j = 0; j < 8; j++) {
      r[j] = o[j];
    }
  }
  HAMHASH_FUNC5_INLINE static void zip(Reg *r) {
    Reg o[8];
    for (size_t j = 0; j < 4; j++) {
      o[2 * j] = vzip1q_u8(r[j], r[j + 4]);
      o[2 * j + 1] = vzip2q_u8(r[j], r[j + 4]);
    }
    for (size_t j = 0; j < 8; j++) {
      r[j] = o[j];
    }
  }

  // Level k of byte j at bit j of l[k].
  HAMHASH_FUNC5_INLINE static void planes(const u_int8_t *p, Reg *l) {
    for (size_t r = 0; r < 8; r++) {
      l[r] = bits8x8(vld1q_u8(p + 16 * r));
    }
    for (int i = 0; i < 3; i++) {
      unzip(l);
    }
  }

  // Bit j xor all bits before it and s; s becomes the last bit.  Within
  // each 64-bit half, then the high half flipped by the low one's parity.
  HAMHASH_FUNC5_INLINE static Reg prefix(Reg x, u_int32_t &s) {
    const uint64x2_t y = Halves<kPmull>::prefix(vreinterpretq_u64_u8(x));
    const std::uint64_t lo = s;
    const std::uint64_t hi = lo ^ vgetq_lane_u64(y, 0) >> 63;
    s = static_cast<u_int32_t>((hi ^ vgetq_lane_u64(y, 1) >> 63) & 1U);
    const uint64x2_t flip = vcombine_u64(vdup_n_u64(0 - lo), vdup_n_u64(0 - hi));
    return vreinterpretq_u8_u64(veorq_u64(y, flip));
  }

  static Acc start() { return {vdupq_n_s32(0), vdupq_n_s32(0)}; }
  HAMHASH_FUNC5_INLINE static void scale(Acc &acc) {
    const int32x4_t m = vdupq_n_s32(static_cast<std::int32_t>(hamhash_rec::kPowers<kMul5>[128]));
    acc.lo = vmulq_s32(acc.lo, m);
    acc.hi = vmulq_s32(acc.hi, m);
  }
  // d = 2 * (l & c) - c = (l & c) - (c & ~l), widened to 16 bits, times
  // the weights' halves.
  HAMHASH_FUNC5_INLINE static void sum(Reg *l, const u_int8_t *p, Acc &acc) {
    for (int i = 0; i < 3; i++) {
      zip(l);
    }
    for (size_t r = 0; r < 8; r++) {
      const Reg x = bits8x8(l[r]);
      const Reg c = vld1q_u8(p + 16 * r);
      const Reg a = vandq_u8(x, c);
      const Reg b = vbicq_u8(c, x);
      const int16x8_t d[2] = {vreinterpretq_s16_u16(vsubl_u8(vget_low_u8(a), vget_low_u8(b))),
                              vreinterpretq_s16_u16(vsubl_high_u8(a, b))};
      for (size_t h = 0; h < 2; h++) {
        const size_t at = 16 * r + 8 * h;
        const int16x8_t lo = vld1q_s16(kWeights.lo + at);
        const int16x8_t hi = vld1q_s16(kWeights.hi + at);
        acc.lo = vmlal_high_s16(vmlal_s16(acc.lo, vget_low_s16(d[h]), vget_low_s16(lo)), d[h], lo);
        acc.hi = vmlal_high_s16(vmlal_s16(acc.hi, vget_low_s16(d[h]), vget_low_s16(hi)), d[h], hi);
      }
    }
  }
  static u_int32_t total(const Acc &acc) {
    const uint32x4_t lo = vreinterpretq_u32_s32(acc.lo);
    const uint32x4_t hi = vreinterpretq_u32_s32(acc.hi);
    return vaddvq_u32(vaddq_u32(lo, vshlq_n_u32(hi, 16)));
  }
};

// From 256 bytes, a guess: qemu, where this was tested, cannot time it.
// The batch call's lanes keep every length.
constexpr Kernel kLadder = kernel_from<Neon<false>, 256>("neon");
#if defined(HAMHASH_FUNC5_PMULL)
constexpr Kernel kPmull = kernel_from<Neon<true>, 256>("neon-pmull");
#endif

}  // namespace

const Kernel *const kNeon = &kLadder;
#if defined(HAMHASH_FUNC5_PMULL)
const Kernel *const kNeonPmull = &kPmull;
#else
const Kernel *const kNeonPmull = nullptr;
#endif

}  // namespace hamhash_func5
#endif
