// SPDX-License-Identifier: BSD-2-Clause
// AVX-512's operations on sixteen 32-bit lanes, as far as the kernels use
// them; the sum ends in AVX2's.  For files built with -mavx512f
// -mavx512bw -mavx512vl.
#ifndef HAMHASH_LIB_OPS_AVX512_H
#define HAMHASH_LIB_OPS_AVX512_H

#include <immintrin.h>

#include "ops_avx2.h"

namespace hamhash_ops {
namespace {  // NOLINT(cert-dcl59-cpp,google-build-namespaces): as in ops_sse2.h

// The zero-masked forms: gcc 12 takes the others' undefined vector for an
// uninitialised one and warns.
struct Avx512 {
  static constexpr size_t kWidth = 16;
  using Reg = __m512i;

  static Reg splat(u_int32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
  static Reg loadu32(const u_int32_t *p) { return _mm512_loadu_si512(p); }
  // Sixteen bytes, one a lane.
  static Reg widen(const u_int8_t *p) {
    return _mm512_maskz_cvtepu8_epi32(0xffff,
                                      _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
  }

  // As Sse41's.
  template <u_int32_t m>
  static Reg pairs(Reg x) {
    return _mm512_maddubs_epi16(x, _mm512_set1_epi16(static_cast<short>(m | 1U << 8)));
  }
  static Reg madd16(Reg a, Reg w) { return _mm512_madd_epi16(a, w); }

  static Reg add(Reg a, Reg b) { return _mm512_add_epi32(a, b); }
  static Reg and_(Reg a, Reg b) { return _mm512_and_si512(a, b); }
  static Reg mul(Reg a, Reg b) { return _mm512_mullo_epi32(a, b); }
  static u_int32_t sum(Reg a) {
    return Avx2::sum(_mm256_add_epi32(_mm512_maskz_extracti64x4_epi64(0xf, a, 0),
                                      _mm512_maskz_extracti64x4_epi64(0xf, a, 1)));
  }
};

}  // namespace
}  // namespace hamhash_ops

#endif
