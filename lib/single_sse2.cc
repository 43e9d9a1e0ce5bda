// SPDX-License-Identifier: BSD-2-Clause
// The single-key kernel on SSE2, which every x86-64 processor has: four
// lanes, four blocks a round.
#include "single_kernel.h"

#if defined(HAMHASH_MANY_X86)
#include <emmintrin.h>

#include <cstring>

namespace hamhash_single {
namespace {

struct Sse2 {
  static constexpr size_t kWidth = 4;
  static constexpr size_t kBlocks = 8;
  using Reg = __m128i;

  static Reg splat(u_int32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
  static Reg widen(const u_int8_t *p) {
    int w;
    std::memcpy(&w, p, sizeof w);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(w), zero), zero);
  }
  static Reg loadu32(const u_int32_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  }
  // As Avx2::quads, the pairs with a 16-bit multiply (SSE2 has no
  // multiply-add of bytes): four of its slow 32-bit multiplies become one.
  static constexpr bool kQuads = true;
  template <u_int32_t m>
  static Reg quads(const u_int8_t *p) {
    const __m128i x = loadu32(reinterpret_cast<const u_int32_t *>(p));
    const __m128i pairs = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(x, _mm_set1_epi16(0xff)),
                                                        _mm_set1_epi16(static_cast<short>(m))),
                                        _mm_srli_epi16(x, 8));
    return _mm_madd_epi16(pairs, _mm_set1_epi32(static_cast<int>(m * m | 1U << 16)));
  }
  static Reg add(Reg a, Reg b) { return _mm_add_epi32(a, b); }
  static Reg and_(Reg a, Reg b) { return _mm_and_si128(a, b); }
  // SSE2 multiplies only the even lanes, into 64 bits: the odd lanes take a
  // second multiply, and the low halves are put back together.
  static Reg mul(Reg a, Reg b) {
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
  }
  static u_int32_t sum(Reg a) {
    return fold(static_cast<std::uint64_t>(_mm_cvtsi128_si64(a)),
                static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(a, a))));
  }
};

}  // namespace
}  // namespace hamhash_single

const hamhash_lib::Single hamhash_lib::kSingleSse2 =
    hamhash_single::singles<hamhash_single::Sse2>();
#endif
