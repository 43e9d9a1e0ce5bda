// SPDX-License-Identifier: BSD-2-Clause
// SSE4.1's operations: SSE2's, with a 32-bit multiply and a widening load.
// For files built with -msse4.1.
#ifndef HAMHASH_LIB_OPS_SSE41_H
#define HAMHASH_LIB_OPS_SSE41_H

#include <smmintrin.h>

#include <cstring>

#include "ops_sse2.h"

namespace hamhash_ops {
namespace {  // NOLINT(cert-dcl59-cpp,google-build-namespaces): as in ops_sse2.h

struct Sse41 : Sse2 {
  static Reg widen(const u_int8_t *p) {
    int w;
    std::memcpy(&w, p, sizeof w);
    return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(w));
  }
  // As Sse2's, by SSSE3's multiply-add of bytes, which SSE4.1 processors
  // have.
  template <u_int32_t m>
  static Reg pairs(Reg x) {
    return _mm_maddubs_epi16(x, _mm_set1_epi16(static_cast<short>(m | 1U << 8)));
  }
  using Sse2::mul;
  static Reg mul(Reg a, Reg b) { return _mm_mullo_epi32(a, b); }
};

}  // namespace
}  // namespace hamhash_ops

#endif
