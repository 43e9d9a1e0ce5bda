// SPDX-License-Identifier: BSD-2-Clause
// The single-key kernel on AVX2: eight lanes, eight blocks a round.  Built
// with -mavx2 and only called where the processor has it.
#include "single_kernel.h"

#if defined(HAMHASH_MANY_WIDE)
#include "ops_avx2.h"

namespace hamhash_single {
namespace {

struct Avx2 : hamhash_ops::Avx2 {
  static constexpr size_t kBlocks = 8;
  // Bytes 4j .. 4j + 3 as c0 * m^3 + c1 * m^2 + c2 * m + c3 in lane j: pairs
  // in 16 bits, then pairs of pairs in 32 (kFold gives the m that fit).
  static constexpr bool kQuads = true;
  template <u_int32_t m>
  static Reg quads(const u_int8_t *p) {
    const Reg pairs = _mm256_maddubs_epi16(loadu32(reinterpret_cast<const u_int32_t *>(p)),
                                           _mm256_set1_epi16(static_cast<short>(m | 1U << 8)));
    return _mm256_madd_epi16(pairs, _mm256_set1_epi32(static_cast<int>(m * m | 1U << 16)));
  }
};

}  // namespace
}  // namespace hamhash_single

const hamhash_lib::Single hamhash_lib::kSingleAvx2 =
    hamhash_single::singles<hamhash_single::Avx2>();
#endif
