// SPDX-License-Identifier: BSD-2-Clause
// func5's kernel on AVX2, blocks of 256 bytes: each bit level one 256-bit
// register.  Two kernels: the prefix xors by carry-less multiplies
// (VPCLMULQDQ), or by a ladder of shifts for processors without them.
// Built with -mavx2 -mpclmul -mvpclmulqdq; the ladder's kernel uses AVX2
// alone, and each is only called where the processor has what it uses.
#include "func5.h"

#if defined(HAMHASH_FUNC5_X86)
#include <immintrin.h>

// Built with -mavx2 alone (without instruction_sets.txt's more), the file
// has no carry-less multiplies.
#if defined(__PCLMUL__) && defined(__VPCLMULQDQ__)
#define HAMHASH_FUNC5_CLMUL 1
#endif

#include "func5_kernel.h"

namespace hamhash_func5 {
namespace {

// Entry i of the weights: register i / 32 of a block's sum, its bytes 0-7
// and 16-23 (the words of unpacklo), then 8-15 and 24-31 (unpackhi).
// Register r holds the block's bytes 16r-16r+15, then 128+16r-128+16r+15.
constexpr std::array<u_int16_t, 256> avx2_order() {
  std::array<u_int16_t, 256> o{};
  for (u_int16_t i = 0; i < 256; i++) {
    const unsigned w = i % 16U;
    const unsigned q = (w < 8 ? w : w + 8) + 8 * (i / 16U % 2U);
    o[i] = static_cast<u_int16_t>(q / 16U * 128U + i / 32U * 16U + q % 16U);
  }
  return o;
}

constexpr Weights<256> kWeights = weights<256>(avx2_order());

// For i, the parities of n parts of a register above a carry in bit 0: in
// w[i], all ones in each part whose bits of i below it xor to 1; in
// carry[i], all of i's bits xored.  One lookup instead of the scalar prefix
// xor they stand for, on every level of every block.
template <int n>
struct Flips {
  std::uint32_t w[2 << n][8];
  u_int8_t carry[2 << n];
};
template <int n>
constexpr Flips<n> flips() {
  Flips<n> f{};
  for (int i = 0; i < 2 << n; i++) {
    int v = i;
    for (int step = 1; step <= n; step *= 2) {
      v ^= v << step;
    }
    for (int w = 0; w < 8; w++) {
      f.w[i][w] = (v >> (w * n / 8) & 1) != 0 ? ~std::uint32_t{0} : 0;
    }
    f.carry[i] = static_cast<u_int8_t>(v >> n & 1);
  }
  return f;
}
template <int n>
alignas(32) constexpr Flips<n> kFlips = flips<n>();

// The prefix xor within each part of a register, and the parts' parities:
// 64-bit quarters by a carry-less multiply by all ones, or 32-bit words by
// a ladder of shifts.  The ladder's kernel is bound by its count of
// instructions, not by the pipes that shift (steps by adds were slower):
// words take a step fewer than quarters on each level, for a table of
// 16.5 KiB instead of 1 KiB (Zen 5: 1.03x with clang, 1.02-1.06x with gcc;
// entries of 8 bytes widened, 4.5 KiB, were 1-3% slower than these).
template <bool kClmul>
struct Parts {
  static constexpr int kCount = 8;
  HAMHASH_FUNC5_INLINE static __m256i prefix(__m256i x) {
    x = _mm256_xor_si256(x, _mm256_slli_epi32(x, 1));
    x = _mm256_xor_si256(x, _mm256_slli_epi32(x, 2));
    x = _mm256_xor_si256(x, _mm256_slli_epi32(x, 4));
    x = _mm256_xor_si256(x, _mm256_slli_epi32(x, 8));
    return _mm256_xor_si256(x, _mm256_slli_epi32(x, 16));
  }
  HAMHASH_FUNC5_INLINE static u_int32_t parities(__m256i x) {
    return static_cast<u_int32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(x)));
  }
};
#if defined(HAMHASH_FUNC5_CLMUL)
template <>
struct Parts<true> {
  static constexpr int kCount = 4;
  HAMHASH_FUNC5_INLINE static __m256i prefix(__m256i x) {
    const __m256i ones = _mm256_set1_epi64x(-1);
    return _mm256_unpacklo_epi64(_mm256_clmulepi64_epi128(x, ones, 0x00),
                                 _mm256_clmulepi64_epi128(x, ones, 0x01));
  }
  HAMHASH_FUNC5_INLINE static u_int32_t parities(__m256i x) {
    return static_cast<u_int32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(x)));
  }
};
#endif

template <bool kClmul>
struct Avx2 {
  static constexpr size_t kBits = 256;
  static constexpr size_t kSide = 4;  // blocks side by side
  // A group's sums among the next group's levels: 1.07-1.12x from 64 KiB.
  static constexpr bool kOverlap = true;
  using Reg = __m256i;
  struct Acc {
    __m256i lo, hi;  // the sums by the weights' low and high halves
  };

  static Reg zero() { return _mm256_setzero_si256(); }
  static Reg xor_(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
  static Reg and_(Reg a, Reg b) { return _mm256_and_si256(a, b); }
  static Reg or_(Reg a, Reg b) { return _mm256_or_si256(a, b); }

  // Each 8-byte word as an 8x8 bit matrix, transposed: byte k then holds
  // bit k of the word's 8 bytes.  Its own inverse.
  HAMHASH_FUNC5_INLINE static Reg bits8x8(Reg x) {
    Reg t = and_(xor_(x, _mm256_srli_epi64(x, 7)), _mm256_set1_epi64x(0x00aa00aa00aa00aaLL));
    x = xor_(xor_(x, t), _mm256_slli_epi64(t, 7));
    t = and_(xor_(x, _mm256_srli_epi64(x, 14)), _mm256_set1_epi64x(0x0000cccc0000ccccLL));
    x = xor_(xor_(x, t), _mm256_slli_epi64(t, 14));
    t = and_(xor_(x, _mm256_srli_epi64(x, 28)), _mm256_set1_epi64x(0x00000000f0f0f0f0LL));
    return xor_(xor_(x, t), _mm256_slli_epi64(t, 28));
  }

  // Bytes 16r-16r+15 of a block, then 128+16r-128+16r+15: the bytes of
  // register r where only unpacks, which keep to a register's 128-bit
  // halves, move them.  Broadcasts and a blend, which clang would make an
  // insert (a shuffle) but for the barrier.
  HAMHASH_FUNC5_INLINE static Reg halves(const u_int8_t *p, size_t r) {
    Reg lo =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * r)));
    Reg hi = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 128 + 16 * r)));
#if defined(__clang__)
    asm("" : "+x"(lo), "+x"(hi));
#endif
    return _mm256_blend_epi32(lo, hi, 0xf0);
  }

  // Level k of byte j at bit j of l[k]: after bits8x8, each half of
  // register r holds levels 0-7 of two 8-byte words, paired into 16-bit
  // word k, which is word r of level k's half; so an 8x8 transpose of
  // 16-bit words in each half.
  HAMHASH_FUNC5_INLINE static void planes(const u_int8_t *p, Reg *l) {
    const Reg pair = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1,
                                      9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    Reg y[8];
    Reg a[8];
    Reg b[8];
    for (size_t r = 0; r < 8; r++) {
      y[r] = _mm256_shuffle_epi8(bits8x8(halves(p, r)), pair);
    }
    for (size_t i = 0; i < 8; i += 2) {
      a[i] = _mm256_unpacklo_epi16(y[i], y[i + 1]);
      a[i + 1] = _mm256_unpackhi_epi16(y[i], y[i + 1]);
    }
    for (size_t i = 0; i < 8; i += 4) {
      b[i] = _mm256_unpacklo_epi32(a[i], a[i + 2]);
      b[i + 1] = _mm256_unpackhi_epi32(a[i], a[i + 2]);
      b[i + 2] = _mm256_unpacklo_epi32(a[i + 1], a[i + 3]);
      b[i + 3] = _mm256_unpackhi_epi32(a[i + 1], a[i + 3]);
    }
    for (size_t i = 0; i < 4; i++) {
      l[2 * i] = _mm256_unpacklo_epi64(b[i], b[i + 4]);
      l[2 * i + 1] = _mm256_unpackhi_epi64(b[i], b[i + 4]);
    }
  }

  // Bit j xor all bits before it and s; s becomes the last bit.  Within
  // each part, then each part flipped by the parity of those before it.
  HAMHASH_FUNC5_INLINE static Reg prefix(Reg x, u_int32_t &s) {
    using Part = Parts<kClmul>;
    constexpr const Flips<Part::kCount> &flips = kFlips<Part::kCount>;
    x = Part::prefix(x);
    const u_int32_t i = Part::parities(x) << 1 | s;
    s = flips.carry[i];
    return xor_(x, _mm256_load_si256(reinterpret_cast<const __m256i *>(flips.w[i])));
  }

  static Acc start() { return {zero(), zero()}; }
  HAMHASH_FUNC5_INLINE static void scale(Acc &acc) {
    const Reg m = _mm256_set1_epi32(static_cast<int>(hamhash_rec::kPowers<kMul5>[255] * kMul5));
    acc.lo = _mm256_mullo_epi32(acc.lo, m);
    acc.hi = _mm256_mullo_epi32(acc.hi, m);
  }
  // Bytes back from the levels: unpacks alone, which leave register r
  // with the bytes halves() loads, but in the order of avx2_order.
  // d = 2 * (l & c) - c = l - (l ^ c), two bytes that vpmaddubsw
  // subtracts into a 16-bit word, times the weights' halves.
  HAMHASH_FUNC5_INLINE static void sum(const Reg *l, const u_int8_t *p, Acc &acc) {
    Reg a[8];
    Reg b[8];
    Reg y[8];
    for (size_t i = 0; i < 8; i += 2) {
      a[i] = _mm256_unpacklo_epi8(l[i], l[i + 1]);
      a[i + 1] = _mm256_unpackhi_epi8(l[i], l[i + 1]);
    }
    for (size_t i = 0; i < 2; i++) {
      b[4 * i] = _mm256_unpacklo_epi16(a[i], a[2 + i]);
      b[4 * i + 1] = _mm256_unpackhi_epi16(a[i], a[2 + i]);
      b[4 * i + 2] = _mm256_unpacklo_epi16(a[4 + i], a[6 + i]);
      b[4 * i + 3] = _mm256_unpackhi_epi16(a[4 + i], a[6 + i]);
    }
    for (size_t m = 0; m < 4; m++) {
      const size_t at = 4 * (m / 2) + m % 2;
      y[2 * m] = _mm256_unpacklo_epi32(b[at], b[at + 2]);
      y[2 * m + 1] = _mm256_unpackhi_epi32(b[at], b[at + 2]);
    }
    const Reg pm = _mm256_set1_epi16(static_cast<short>(0xff01));
    for (size_t r = 0; r < 8; r++) {
      const Reg x = bits8x8(y[r]);
      const Reg c = halves(p, r);
      const Reg q = xor_(x, c);
      const Reg d[2] = {_mm256_maddubs_epi16(_mm256_unpacklo_epi8(x, q), pm),
                        _mm256_maddubs_epi16(_mm256_unpackhi_epi8(x, q), pm)};
      for (size_t h = 0; h < 2; h++) {
        const size_t at = 32 * r + 16 * h;
        acc.lo = _mm256_add_epi32(
            acc.lo,
            _mm256_madd_epi16(
                d[h], _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kWeights.lo + at))));
        acc.hi = _mm256_add_epi32(
            acc.hi,
            _mm256_madd_epi16(
                d[h], _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kWeights.hi + at))));
      }
    }
  }
  static u_int32_t total(const Acc &acc) {
    const Reg t = _mm256_add_epi32(acc.lo, _mm256_slli_epi32(acc.hi, 16));
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(t), _mm256_extracti128_si256(t, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<u_int32_t>(_mm_cvtsi128_si32(s));
  }
};

// From the lengths where they pass the chain; the batch call's lanes are
// faster than either (7.6-7.9x the chain, 4x) on keys of every length.
constexpr Kernel kLadder = kernel_from<Avx2<false>, 192>("avx2");
#if defined(HAMHASH_FUNC5_CLMUL)
constexpr Kernel kClmul = kernel_from<Avx2<true>, 160>("avx2-clmul");
#endif

}  // namespace

const Kernel *const kAvx2 = &kLadder;
#if defined(HAMHASH_FUNC5_CLMUL)
const Kernel *const kAvx2Clmul = &kClmul;
#else
const Kernel *const kAvx2Clmul = nullptr;
#endif

}  // namespace hamhash_func5
#endif
