// SPDX-License-Identifier: BSD-2-Clause
// The single-key kernel on AVX-512: sixteen lanes, four blocks a round.
// Built with -mavx512f -mavx512bw -mavx512vl and only called where the
// processor has all three.
#include "single_kernel.h"

#if defined(HAMHASH_MANY_WIDE)
#include <immintrin.h>

namespace hamhash_single {
namespace {

struct Avx512 {
  static constexpr size_t kWidth = 16;
  static constexpr size_t kBlocks = 8;
  using Reg = __m512i;

  static Reg splat(u_int32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
  // The zero-masked forms: gcc 12 takes the others' undefined vector for an
  // uninitialised one and warns.
  static Reg widen(const u_int8_t *p) {
    return _mm512_maskz_cvtepu8_epi32(0xffff,
                                      _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
  }
  static Reg loadu32(const u_int32_t *p) { return _mm512_loadu_si512(p); }
  // As Avx2::quads.
  static constexpr bool kQuads = true;
  template <u_int32_t m>
  static Reg quads(const u_int8_t *p) {
    const Reg pairs = _mm512_maddubs_epi16(_mm512_loadu_si512(p),
                                           _mm512_set1_epi16(static_cast<short>(m | 1U << 8)));
    return _mm512_madd_epi16(pairs, _mm512_set1_epi32(static_cast<int>(m * m | 1U << 16)));
  }
  static Reg add(Reg a, Reg b) { return _mm512_add_epi32(a, b); }
  static Reg and_(Reg a, Reg b) { return _mm512_and_si512(a, b); }
  static Reg mul(Reg a, Reg b) { return _mm512_mullo_epi32(a, b); }
  static u_int32_t sum(Reg a) {
    const __m256i h = _mm256_add_epi32(_mm512_maskz_extracti64x4_epi64(0xf, a, 0),
                                       _mm512_maskz_extracti64x4_epi64(0xf, a, 1));
    const __m128i s = _mm_add_epi32(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
    return fold(static_cast<std::uint64_t>(_mm_cvtsi128_si64(s)),
                static_cast<std::uint64_t>(_mm_extract_epi64(s, 1)));
  }
};

}  // namespace
}  // namespace hamhash_single

const hamhash_lib::Single hamhash_lib::kSingleAvx512 =
    hamhash_single::singles<hamhash_single::Avx512>();
#endif
