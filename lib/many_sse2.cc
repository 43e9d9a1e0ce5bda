// SPDX-License-Identifier: BSD-2-Clause
// The batch kernel on SSE2, which every x86-64 processor has: four lanes,
// four registers of them for groups of short keys.
#include "many_kernel.h"

#if defined(HAMHASH_MANY_X86)
#include "ops_sse2.h"

namespace hamhash_batch {
namespace {

struct Sse2 : hamhash_ops::Sse2 {
  static constexpr size_t kKeys = kWidth;  // keys side by side, one a lane
  using Row = __m128i;

  HAMHASH_BATCH_INLINE static Row head(const u_int8_t *k, u_int32_t len) {
    const Block b = right_aligned(k, len);
    return _mm_set_epi64x(static_cast<long long>(b.hi), static_cast<long long>(b.lo));
  }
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
};

}  // namespace

// Groups in four registers, four chains of steps side by side: a multiply
// here takes five instructions, and with two chains the batch call ran
// __ham_func2 on words at 1.3-1.6x a loop of single calls (now 1.7-2.2x).
const Kernels kSse2 = kernels<Two<Two<Sse2>>, Sse2>();

}  // namespace hamhash_batch
#endif
