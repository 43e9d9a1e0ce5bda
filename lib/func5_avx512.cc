// SPDX-License-Identifier: BSD-2-Clause
// func5's kernel on AVX-512, blocks of 512 bytes: each bit level one
// 512-bit register.  GFNI's affine step transposes each 8x8 bit matrix and
// VBMI's byte permutes gather the levels; the prefix xors are carry-less
// multiplies, the carries between quarters a mask.  Built with those sets
// and only called where the processor has them all.
#include "func5.h"

#if defined(HAMHASH_FUNC5_X86)
#include <immintrin.h>

// Built with the path's AVX-512 sets alone (without instruction_sets.txt's
// more), the file has no kernel.
#if defined(__GFNI__) && defined(__AVX512VBMI__) && defined(__PCLMUL__) && defined(__VPCLMULQDQ__)
#include "func5_kernel.h"

namespace hamhash_func5 {
namespace {

// Entry i of the weights: register i / 64 of the block; in each 16-byte
// lane, bytes 0-7 (the words of unpacklo), then bytes 8-15 (unpackhi).
constexpr std::array<u_int16_t, 512> avx512_order() {
  std::array<u_int16_t, 512> o{};
  for (u_int16_t i = 0; i < 512; i++) {
    const unsigned w = i % 32U;
    const unsigned half = i / 32U % 2U;
    o[i] = static_cast<u_int16_t>(i / 64U * 64U + w / 8U * 16U + 8 * half + w % 8U);
  }
  return o;
}

constexpr Weights<512> kWeights512 = weights<512>(avx512_order());

// Byte indexes for vpermb: each entry's source byte.
struct Bytes {
  u_int8_t b[64];
};
// Bytes 7-j of each 8-byte word to j: the affine step takes a word's rows
// from the top.
constexpr Bytes reversed() {
  Bytes x{};
  for (int i = 0; i < 64; i++) {
    x.b[i] = static_cast<u_int8_t>(i / 8 * 8 + 7 - i % 8);
  }
  return x;
}
// Word k takes byte k of each word, in the words' order.
constexpr Bytes gathered() {
  Bytes x{};
  for (int i = 0; i < 64; i++) {
    x.b[i] = static_cast<u_int8_t>(i % 8 * 8 + i / 8);
  }
  return x;
}
// gathered()'s inverse (it is its own), then reversed().
constexpr Bytes scattered_reversed() {
  const Bytes g = gathered();
  const Bytes r = reversed();
  Bytes x{};
  for (int i = 0; i < 64; i++) {
    x.b[i] = g.b[r.b[i]];
  }
  return x;
}
alignas(64) constexpr Bytes kReversed = reversed();
alignas(64) constexpr Bytes kGathered = gathered();
alignas(64) constexpr Bytes kScatteredReversed = scattered_reversed();

struct Avx512 {
  static constexpr size_t kBits = 512;
  static constexpr size_t kSide = 8;  // blocks side by side
  using Reg = __m512i;
  struct Acc {
    __m512i lo, hi;  // the sums by the weights' low and high halves
  };

  // The zero-masked forms, with every lane: gcc 12 takes the others'
  // undefined vector for an uninitialised one and warns.
  static constexpr __mmask64 kAll = ~__mmask64{0};

  static Reg zero() { return _mm512_setzero_si512(); }
  static Reg xor_(Reg a, Reg b) { return _mm512_xor_si512(a, b); }
  static Reg and_(Reg a, Reg b) { return _mm512_and_si512(a, b); }
  static Reg or_(Reg a, Reg b) { return _mm512_or_si512(a, b); }

  static Reg bytes(const Bytes &b) { return _mm512_load_si512(b.b); }

  // Byte j of each 8-byte word of x, its rows from the top, to bit 7-j of
  // each byte k, which takes bit k of the rows: row bits 1 << k.
  HAMHASH_FUNC5_INLINE static Reg affine(Reg x) {
    return _mm512_gf2p8affine_epi64_epi8(
        _mm512_set1_epi64(static_cast<long long>(0x8040201008040201ULL)), x, 0);
  }

  // The 8x8 matrix of 64-bit words in r, transposed.
  HAMHASH_FUNC5_INLINE static void words8x8(Reg *r) {
    Reg a[8];
    Reg b[8];
    for (int i = 0; i < 8; i += 2) {
      a[i] = _mm512_maskz_unpacklo_epi64(0xff, r[i], r[i + 1]);
      a[i + 1] = _mm512_maskz_unpackhi_epi64(0xff, r[i], r[i + 1]);
    }
    // 128-bit lanes 0 and 2 of each of two registers; 1 and 3.
    const Reg even = _mm512_setr_epi64(0, 1, 4, 5, 8, 9, 12, 13);
    const Reg odd = _mm512_setr_epi64(2, 3, 6, 7, 10, 11, 14, 15);
    for (int i = 0; i < 8; i += 4) {
      for (int j = 0; j < 2; j++) {
        b[i + j] = _mm512_permutex2var_epi64(a[i + j], even, a[i + j + 2]);
        b[i + j + 2] = _mm512_permutex2var_epi64(a[i + j], odd, a[i + j + 2]);
      }
    }
    for (int i = 0; i < 4; i++) {
      r[i] = _mm512_permutex2var_epi64(b[i], even, b[i + 4]);
      r[i + 4] = _mm512_permutex2var_epi64(b[i], odd, b[i + 4]);
    }
  }

  // Level k of byte j at bit j of l[k].
  HAMHASH_FUNC5_INLINE static void planes(const u_int8_t *p, Reg *l) {
    for (size_t r = 0; r < 8; r++) {
      const Reg x =
          _mm512_maskz_permutexvar_epi8(kAll, bytes(kReversed), _mm512_loadu_si512(p + 64 * r));
      l[r] = _mm512_maskz_permutexvar_epi8(kAll, bytes(kGathered), affine(x));
    }
    words8x8(l);
  }

  // Bit j xor all bits before it and s; s becomes the last bit.  Within
  // each 64-bit word, then each word flipped by the parity of those before.
  HAMHASH_FUNC5_INLINE static Reg prefix(Reg x, u_int32_t &s) {
    const Reg ones = _mm512_set1_epi64(-1);
    x = _mm512_maskz_unpacklo_epi64(0xff, _mm512_clmulepi64_epi128(x, ones, 0x00),
                                    _mm512_clmulepi64_epi128(x, ones, 0x01));
    const u_int32_t parity = _mm512_test_epi64_mask(x, _mm512_set1_epi64(INT64_MIN));
    u_int32_t v = parity << 1 | s;
    v ^= v << 1;
    v ^= v << 2;
    v ^= v << 4;
    v ^= v << 8;
    s = v >> 8 & 1U;
    return _mm512_mask_xor_epi64(x, static_cast<__mmask8>(v), x, ones);
  }

  static Acc start() { return {zero(), zero()}; }
  HAMHASH_FUNC5_INLINE static void scale(Acc &acc) {
    const u_int32_t m256 = hamhash_rec::kPowers<kMul5>[255] * kMul5;
    const Reg m = _mm512_set1_epi32(static_cast<int>(m256 * m256));
    acc.lo = _mm512_mullo_epi32(acc.lo, m);
    acc.hi = _mm512_mullo_epi32(acc.hi, m);
  }
  // As on AVX2: d = (l & c) - (c & ~l) by vpmaddubsw, times the halves.
  HAMHASH_FUNC5_INLINE static void sum(Reg *l, const u_int8_t *p, Acc &acc) {
    words8x8(l);
    const Reg pm = _mm512_set1_epi16(static_cast<short>(0xff01));
    for (size_t r = 0; r < 8; r++) {
      const Reg x = affine(_mm512_maskz_permutexvar_epi8(kAll, bytes(kScatteredReversed), l[r]));
      const Reg c = _mm512_loadu_si512(p + 64 * r);
      const Reg a = and_(x, c);
      const Reg b = _mm512_maskz_andnot_epi64(0xff, x, c);
      const Reg d[2] = {
          _mm512_maskz_maddubs_epi16(~0U, _mm512_maskz_unpacklo_epi8(kAll, a, b), pm),
          _mm512_maskz_maddubs_epi16(~0U, _mm512_maskz_unpackhi_epi8(kAll, a, b), pm)};
      for (size_t h = 0; h < 2; h++) {
        const size_t at = 64 * r + 32 * h;
        acc.lo = _mm512_add_epi32(acc.lo,
                                  _mm512_madd_epi16(d[h], _mm512_loadu_si512(kWeights512.lo + at)));
        acc.hi = _mm512_add_epi32(acc.hi,
                                  _mm512_madd_epi16(d[h], _mm512_loadu_si512(kWeights512.hi + at)));
      }
    }
  }
  static u_int32_t total(const Acc &acc) {
    const Reg t = _mm512_add_epi32(acc.lo, _mm512_maskz_slli_epi32(0xffff, acc.hi, 16));
    const __m256i h = _mm256_add_epi32(_mm512_maskz_extracti64x4_epi64(0xf, t, 0),
                                       _mm512_maskz_extracti64x4_epi64(0xf, t, 1));
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<u_int32_t>(_mm_cvtsi128_si32(s));
  }
};

// From 128 bytes, where it passes the chain; the batch call's lanes (6x
// the chain) from 1 KiB (6x, 13x from 4 KiB).
constexpr Kernel kKernel = kernel_from<Avx512, 128>("avx512", 1024);

}  // namespace

const Kernel *const kAvx512 = &kKernel;

}  // namespace hamhash_func5
#else
const hamhash_func5::Kernel *const hamhash_func5::kAvx512 = nullptr;
#endif
#endif
