// SPDX-License-Identifier: BSD-2-Clause
// AVX2's operations on eight 32-bit lanes, for the kernels of both
// families.  For files built with -mavx2.
#ifndef HAMHASH_LIB_OPS_AVX2_H
#define HAMHASH_LIB_OPS_AVX2_H

#include <immintrin.h>

#include "ops_sse2.h"
#include "recurrence.h"

namespace hamhash_ops {
namespace {  // NOLINT(cert-dcl59-cpp,google-build-namespaces): as in ops_sse2.h

struct Avx2 {
  static constexpr size_t kWidth = 8;
  using Reg = __m256i;

  static Reg splat(u_int32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
  static Reg loadu32(const u_int32_t *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  }
  static Reg load32(const u_int32_t *p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(p));
  }
  static void store(u_int32_t *p, Reg a) { _mm256_store_si256(reinterpret_cast<__m256i *>(p), a); }
  static void storeu(u_int32_t *p, Reg a) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), a);
  }
  // Eight bytes, one a lane.
  static Reg widen(const u_int8_t *p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
  }

  // As Sse41's.
  template <u_int32_t m>
  static Reg pairs(Reg x) {
    return _mm256_maddubs_epi16(x, _mm256_set1_epi16(static_cast<short>(m | 1U << 8)));
  }
  static Reg madd16(Reg a, Reg w) { return _mm256_madd_epi16(a, w); }

  static Reg add(Reg a, Reg b) { return _mm256_add_epi32(a, b); }
  static Reg xor_(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
  static Reg and_(Reg a, Reg b) { return _mm256_and_si256(a, b); }
  static Reg mul(Reg a, Reg b) { return _mm256_mullo_epi32(a, b); }
  // gcc makes the multiply by func3's 65599 = 2^16 + 2^6 - 1 two shifts,
  // an add and a subtract, four instructions for one (bin16 1.7x slower
  // than clang's); the multiplier hidden from it keeps the multiply.
  static Reg mul(Reg a, u_int32_t m) {
    return mul(a, splat(m == hamhash_rec::kMul3 ? hamhash_rec::opaque(m) : m));
  }
  template <int s>
  static Reg shl(Reg a) {
    return _mm256_slli_epi32(a, s);
  }
  // Byte b of each lane, zeros above it: one shuffle.
  template <int b>
  static Reg byte(Reg a) {
    const char z = -128;  // a shuffle index with its top bit set gives 0
    return _mm256_shuffle_epi8(
        a, _mm256_setr_epi8(b, z, z, z, 4 + b, z, z, z, 8 + b, z, z, z, 12 + b, z, z, z, b, z, z, z,
                            4 + b, z, z, z, 8 + b, z, z, z, 12 + b, z, z, z));
  }
  static u_int32_t sum(Reg a) {
    return Sse2::sum(_mm_add_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1)));
  }
};

}  // namespace
}  // namespace hamhash_ops

#endif
