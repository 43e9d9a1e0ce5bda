// SPDX-License-Identifier: BSD-2-Clause
// SSE2's operations on four 32-bit lanes, for the kernels of both families
// (single_*.cc and many_*.cc) on SSE2 and the sets that extend it.
//
// Internal linkage, as in the kernels: each file compiles these with its
// own instruction set.
#ifndef HAMHASH_LIB_OPS_SSE2_H
#define HAMHASH_LIB_OPS_SSE2_H

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "recurrence.h"

namespace hamhash_ops {
namespace {  // NOLINT(cert-dcl59-cpp,google-build-namespaces): see above

// The four 32-bit lanes of x and y summed, in general registers: there each
// add waits one cycle, where a vector shuffle and add wait two on Zen 5.
inline u_int32_t fold(std::uint64_t x, std::uint64_t y) {
  return static_cast<u_int32_t>(x + y) + static_cast<u_int32_t>((x >> 32) + (y >> 32));
}

struct Sse2 {
  static constexpr size_t kWidth = 4;
  using Reg = __m128i;

  static Reg splat(u_int32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
  static Reg loadu32(const u_int32_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  }
  static Reg load32(const u_int32_t *p) {
    return _mm_load_si128(reinterpret_cast<const __m128i *>(p));
  }
  static void store(u_int32_t *p, Reg a) { _mm_store_si128(reinterpret_cast<__m128i *>(p), a); }
  static void storeu(u_int32_t *p, Reg a) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), a); }
  // Four bytes, one a lane.
  static Reg widen(const u_int8_t *p) {
    int w;
    std::memcpy(&w, p, sizeof w);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(w), zero), zero);
  }

  // Each 16-bit lane's first byte times m plus its second (m < 128): with
  // a 16-bit multiply, as SSE2 has no multiply-add of bytes.
  template <u_int32_t m>
  static Reg pairs(Reg x) {
    return _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(x, _mm_set1_epi16(0xff)),
                                         _mm_set1_epi16(static_cast<short>(m))),
                         _mm_srli_epi16(x, 8));
  }
  // Adjacent 16-bit lanes times w's, summed into 32 bits.
  static Reg madd16(Reg a, Reg w) { return _mm_madd_epi16(a, w); }

  static Reg add(Reg a, Reg b) { return _mm_add_epi32(a, b); }
  static Reg xor_(Reg a, Reg b) { return _mm_xor_si128(a, b); }
  static Reg and_(Reg a, Reg b) { return _mm_and_si128(a, b); }
  // SSE2 multiplies only the even lanes, into 64 bits: the odd lanes take a
  // second multiply, and the low halves are put back together.
  static Reg mul(Reg a, Reg b) {
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
  }
  // By a constant, the odd lanes need no shift of it, and one shuffle takes
  // the four low halves (as lanes 0, 2, 1, 3), a second puts them in order.
  // 65599 (__ham_func3's) is 2^16 + 2^6 - 1: two shifts, an add and a
  // subtract, a shorter chain.
  static Reg mul(Reg a, u_int32_t m) {
    if (m == hamhash_rec::kMul3) {
      return _mm_sub_epi32(_mm_add_epi32(_mm_slli_epi32(a, 16), _mm_slli_epi32(a, 6)), a);
    }
    const __m128i k = splat(m);
    const __m128 even = _mm_castsi128_ps(_mm_mul_epu32(a, k));
    const __m128 odd = _mm_castsi128_ps(_mm_mul_epu32(_mm_srli_epi64(a, 32), k));
    return _mm_shuffle_epi32(_mm_castps_si128(_mm_shuffle_ps(even, odd, _MM_SHUFFLE(2, 0, 2, 0))),
                             _MM_SHUFFLE(3, 1, 2, 0));
  }
  template <int s>
  static Reg shl(Reg a) {
    return _mm_slli_epi32(a, s);
  }
  // Byte b of each lane, zeros above it.
  template <int b>
  static Reg byte(Reg a) {
    const __m128i x = _mm_srli_epi32(a, 8 * b);
    return b == 3 ? x : _mm_and_si128(x, splat(0xffU));
  }
  static u_int32_t sum(Reg a) {
    return fold(static_cast<std::uint64_t>(_mm_cvtsi128_si64(a)),
                static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(a, a))));
  }
};

}  // namespace
}  // namespace hamhash_ops

#endif
