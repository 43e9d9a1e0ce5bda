// SPDX-License-Identifier: BSD-2-Clause
// The single-key kernel on AVX-512: sixteen lanes, eight blocks a round.
// Built with -mavx512f -mavx512bw -mavx512vl and only called where the
// processor has all three.
#include "single_kernel.h"

#if defined(HAMHASH_MANY_WIDE)
#include "ops_avx512.h"

namespace hamhash_single {
namespace {

struct Avx512 : hamhash_ops::Avx512 {
  static constexpr size_t kBlocks = 8;
  // Keys of up to 64 bytes on AVX2's eight lanes: the same multiplies
  // without the moves across 256-bit halves.
  using Halves = hamhash_ops::Avx2;
  // As Avx2::quads.
  static constexpr bool kQuads = true;
  template <u_int32_t m>
  static Reg quads(const u_int8_t *p) {
    const Reg pairs = _mm512_maddubs_epi16(_mm512_loadu_si512(p),
                                           _mm512_set1_epi16(static_cast<short>(m | 1U << 8)));
    return _mm512_madd_epi16(pairs, _mm512_set1_epi32(static_cast<int>(m * m | 1U << 16)));
  }
};

}  // namespace
}  // namespace hamhash_single

const hamhash_lib::Single hamhash_lib::kSingleAvx512 =
    hamhash_single::singles<hamhash_single::Avx512>();
#endif
