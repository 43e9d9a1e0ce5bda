// SPDX-License-Identifier: BSD-2-Clause
// The single-key kernel on SSE2, which every x86-64 processor has: four
// lanes, eight blocks a round.
#include "single_kernel.h"

#if defined(HAMHASH_MANY_X86)
#include "ops_sse2.h"

namespace hamhash_single {
namespace {

struct Sse2 : hamhash_ops::Sse2 {
  static constexpr size_t kBlocks = 8;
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
};

}  // namespace
}  // namespace hamhash_single

const hamhash_lib::Single hamhash_lib::kSingleSse2 =
    hamhash_single::singles<hamhash_single::Sse2>();
#endif
