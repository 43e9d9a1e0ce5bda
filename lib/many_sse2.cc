// SPDX-License-Identifier: BSD-2-Clause
// The batch kernel on SSE2, which every x86-64 processor has: four lanes,
// four registers of them for groups of short keys.
#include "many_kernel.h"

#if defined(HAMHASH_MANY_X86)
#include <emmintrin.h>

namespace hamhash_batch {
namespace {

struct Sse2 {
  static constexpr size_t kKeys = 4;  // keys side by side, one a lane
  using Row = __m128i;
  using Reg = __m128i;

  HAMHASH_BATCH_INLINE static Row head(const u_int8_t *k, u_int32_t len) {
    const Block b = right_aligned(k, len);
    return _mm_set_epi64x(static_cast<long long>(b.hi), static_cast<long long>(b.lo));
  }
  static void storeu(u_int32_t *p, Reg a) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), a); }
  static Row load(const u_int8_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  }
  HAMHASH_BATCH_INLINE static Row tail(const u_int8_t *end, u_int32_t len) {
    return _mm_and_si128(load(end - 16),
                         _mm_load_si128(reinterpret_cast<const __m128i *>(kTail.at[len])));
  }
  // t[q] holds word q of each row.
  static void transpose(const Row *r, Reg *t) {
    const __m128i a = _mm_unpacklo_epi32(r[0], r[1]);
    const __m128i b = _mm_unpackhi_epi32(r[0], r[1]);
    const __m128i c = _mm_unpacklo_epi32(r[2], r[3]);
    const __m128i d = _mm_unpackhi_epi32(r[2], r[3]);
    t[0] = _mm_unpacklo_epi64(a, c);
    t[1] = _mm_unpackhi_epi64(a, c);
    t[2] = _mm_unpacklo_epi64(b, d);
    t[3] = _mm_unpackhi_epi64(b, d);
  }

  static Reg splat(u_int32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
  static Reg load32(const u_int32_t *p) {
    return _mm_load_si128(reinterpret_cast<const __m128i *>(p));
  }
  static void store(u_int32_t *p, Reg a) { _mm_store_si128(reinterpret_cast<__m128i *>(p), a); }
  static Reg add(Reg a, Reg b) { return _mm_add_epi32(a, b); }
  static Reg xor_(Reg a, Reg b) { return _mm_xor_si128(a, b); }
  static Reg and_(Reg a, Reg b) { return _mm_and_si128(a, b); }
  // SSE2 multiplies only the even lanes, into 64 bits: the odd lanes take a
  // second multiply, and one shuffle takes the four low halves (as lanes 0,
  // 2, 1, 3), a second puts them in order.  65599 (__ham_func3's) is
  // 2^16 + 2^6 - 1: two shifts, an add and a subtract, a shorter chain.
  static Reg mul(Reg a, u_int32_t m) {
    if (m == 65599U) {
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
  template <int b>
  static Reg byte(Reg a) {
    const __m128i x = _mm_srli_epi32(a, 8 * b);
    return b == 3 ? x : _mm_and_si128(x, splat(0xffU));
  }
};

}  // namespace

// Groups in four registers, four chains of steps side by side: a multiply
// here takes five instructions, and with two chains the batch call ran
// __ham_func2 on words at 1.3-1.6x a loop of single calls (now 1.7-2.2x).
const Kernels kSse2 = kernels<Two<Two<Sse2>>, Sse2>();

}  // namespace hamhash_batch
#endif
