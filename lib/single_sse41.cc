// SPDX-License-Identifier: BSD-2-Clause
// The single-key kernel on SSE4.1: SSE2's lanes, with a 32-bit multiply and
// a widening load of four bytes.  Built with -msse4.1 and only called where
// the processor has it.
#include "single_kernel.h"

#if defined(HAMHASH_MANY_X86)
#include "ops_sse41.h"

namespace hamhash_single {
namespace {

struct Sse41 : hamhash_ops::Sse41 {
  static constexpr size_t kBlocks = 8;
  // As Avx2::quads (SSSE3's multiply-add, which SSE4.1 processors have).
  static constexpr bool kQuads = true;
  template <u_int32_t m>
  static Reg quads(const u_int8_t *p) {
    const Reg pairs = _mm_maddubs_epi16(loadu32(reinterpret_cast<const u_int32_t *>(p)),
                                        _mm_set1_epi16(static_cast<short>(m | 1U << 8)));
    return _mm_madd_epi16(pairs, _mm_set1_epi32(static_cast<int>(m * m | 1U << 16)));
  }
};

}  // namespace
}  // namespace hamhash_single

const hamhash_lib::Single hamhash_lib::kSingleSse41 =
    hamhash_single::singles<hamhash_single::Sse41>();
#endif
