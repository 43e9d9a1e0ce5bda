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

// Entry i of the weights: register i / 32 of the block, its bytes 0-7 and
// 16-23 (the words of unpacklo), then 8-15 and 24-31 (unpackhi).
constexpr std::array<u_int16_t, 256> avx2_order() {
  std::array<u_int16_t, 256> o{};
  for (u_int16_t i = 0; i < 256; i++) {
    const unsigned w = i % 16U;
    const unsigned half = i / 16U % 2U;
    o[i] = static_cast<u_int16_t>(i / 32U * 32U + (w < 8 ? w : w + 8) + 8 * half);
  }
  return o;
}

constexpr Weights<256> kWeights = weights<256>(avx2_order());

// kFlip[f]: all ones in the 64-bit quarters whose bit is set in f.
struct Flips {
  std::uint64_t q[16][4];
};
constexpr Flips flips() {
  Flips f{};
  for (int i = 0; i < 16; i++) {
    for (int q = 0; q < 4; q++) {
      f.q[i][q] = (i >> q & 1) != 0 ? ~std::uint64_t{0} : 0;
    }
  }
  return f;
}
alignas(32) constexpr Flips kFlips = flips();

// The prefix xor within each 64-bit quarter: a carry-less multiply by all
// ones, or a ladder of shifts.
template <bool kClmul>
struct Quarters {
  HAMHASH_FUNC5_INLINE static __m256i prefix(__m256i x) {
    x = _mm256_xor_si256(x, _mm256_slli_epi64(x, 1));
    x = _mm256_xor_si256(x, _mm256_slli_epi64(x, 2));
    x = _mm256_xor_si256(x, _mm256_slli_epi64(x, 4));
    x = _mm256_xor_si256(x, _mm256_slli_epi64(x, 8));
    x = _mm256_xor_si256(x, _mm256_slli_epi64(x, 16));
    return _mm256_xor_si256(x, _mm256_slli_epi64(x, 32));
  }
};
#if defined(HAMHASH_FUNC5_CLMUL)
template <>
struct Quarters<true> {
  HAMHASH_FUNC5_INLINE static __m256i prefix(__m256i x) {
    const __m256i ones = _mm256_set1_epi64x(-1);
    return _mm256_unpacklo_epi64(_mm256_clmulepi64_epi128(x, ones, 0x00),
                                 _mm256_clmulepi64_epi128(x, ones, 0x01));
  }
};
#endif

template <bool kClmul>
struct Avx2 {
  static constexpr size_t kBits = 256;
  static constexpr size_t kSide = 4;  // blocks side by side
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

  // The 8x8 matrix of 32-bit words in r, transposed.  Its own inverse.
  HAMHASH_FUNC5_INLINE static void words8x8(Reg *r) {
    Reg a[8];
    Reg b[8];
    for (int i = 0; i < 8; i += 2) {
      a[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
      a[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
    }
    for (int i = 0; i < 8; i += 4) {
      b[i] = _mm256_unpacklo_epi64(a[i], a[i + 2]);
      b[i + 1] = _mm256_unpackhi_epi64(a[i], a[i + 2]);
      b[i + 2] = _mm256_unpacklo_epi64(a[i + 1], a[i + 3]);
      b[i + 3] = _mm256_unpackhi_epi64(a[i + 1], a[i + 3]);
    }
    for (int i = 0; i < 4; i++) {
      r[i] = _mm256_permute2x128_si256(b[i], b[i + 4], 0x20);
      r[i + 4] = _mm256_permute2x128_si256(b[i], b[i + 4], 0x31);
    }
  }

  // Byte k of each of a register's four words into 32-bit word k, in the
  // words' order: low halves to the low lane, then a 4x4 byte transpose.
  HAMHASH_FUNC5_INLINE static Reg gather(Reg x) {
    x = _mm256_permutevar8x32_epi32(x, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    return _mm256_shuffle_epi8(x, transpose4x4());
  }
  HAMHASH_FUNC5_INLINE static Reg scatter(Reg x) {
    x = _mm256_shuffle_epi8(x, transpose4x4());
    return _mm256_permutevar8x32_epi32(x, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  }
  static Reg transpose4x4() {
    return _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                            9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  }

  // Level k of byte j at bit j of l[k].
  HAMHASH_FUNC5_INLINE static void planes(const u_int8_t *p, Reg *l) {
    for (size_t r = 0; r < 8; r++) {
      l[r] = gather(bits8x8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32 * r))));
    }
    words8x8(l);
  }

  // Bit j xor all bits before it and s; s becomes the last bit.  Within
  // each 64-bit quarter, then each quarter flipped by the parity of those
  // before it.
  HAMHASH_FUNC5_INLINE static Reg prefix(Reg x, u_int32_t &s) {
    x = Quarters<kClmul>::prefix(x);
    const auto parity = static_cast<u_int32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(x)));
    u_int32_t v = parity << 1 | s;
    v ^= v << 1;
    v ^= v << 2;
    v ^= v << 4;
    s = v >> 4 & 1U;
    return xor_(x, _mm256_load_si256(reinterpret_cast<const __m256i *>(kFlips.q[v & 15U])));
  }

  static Acc start() { return {zero(), zero()}; }
  HAMHASH_FUNC5_INLINE static void scale(Acc &acc) {
    const Reg m = _mm256_set1_epi32(static_cast<int>(hamhash_rec::kPowers<kMul5>[255] * kMul5));
    acc.lo = _mm256_mullo_epi32(acc.lo, m);
    acc.hi = _mm256_mullo_epi32(acc.hi, m);
  }
  // d = 2 * (l & c) - c = (l & c) - (c & ~l), two bytes that vpmaddubsw
  // subtracts into a 16-bit word, times the weights' halves.
  HAMHASH_FUNC5_INLINE static void sum(Reg *l, const u_int8_t *p, Acc &acc) {
    words8x8(l);
    const Reg pm = _mm256_set1_epi16(static_cast<short>(0xff01));
    for (size_t r = 0; r < 8; r++) {
      const Reg x = bits8x8(scatter(l[r]));
      const Reg c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32 * r));
      const Reg a = and_(x, c);
      const Reg b = _mm256_andnot_si256(x, c);
      const Reg d[2] = {_mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), pm),
                        _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), pm)};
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
// faster than either (6x the chain, 3.4x) on keys of every length.
const Kernel kLadder = {"avx2", run<Avx2<false>>, 192, ~0U};
#if defined(HAMHASH_FUNC5_CLMUL)
const Kernel kClmul = {"avx2-clmul", run<Avx2<true>>, 160, ~0U};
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
