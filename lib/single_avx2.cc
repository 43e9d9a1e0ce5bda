// SPDX-License-Identifier: BSD-2-Clause
// The single-key kernel on AVX2: eight lanes, four blocks a round.  Built
// with -mavx2 and only called where the processor has it.
#include "single_kernel.h"

#if defined(HAMHASH_MANY_WIDE)
#include <immintrin.h>

namespace hamhash_single {
namespace {

struct Avx2 {
  static constexpr size_t kWidth = 8;
  static constexpr size_t kBlocks = 8;
  using Reg = __m256i;

  static Reg splat(u_int32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
  static Reg widen(const u_int8_t *p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
  }
  static Reg loadu32(const u_int32_t *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  }
  // Bytes 4j .. 4j + 3 as c0 * m^3 + c1 * m^2 + c2 * m + c3 in lane j: pairs
  // in 16 bits, then pairs of pairs in 32 (kFold gives the m that fit).
  static constexpr bool kQuads = true;
  template <u_int32_t m>
  static Reg quads(const u_int8_t *p) {
    const Reg pairs = _mm256_maddubs_epi16(loadu32(reinterpret_cast<const u_int32_t *>(p)),
                                           _mm256_set1_epi16(static_cast<short>(m | 1U << 8)));
    return _mm256_madd_epi16(pairs, _mm256_set1_epi32(static_cast<int>(m * m | 1U << 16)));
  }
  static Reg add(Reg a, Reg b) { return _mm256_add_epi32(a, b); }
  static Reg and_(Reg a, Reg b) { return _mm256_and_si256(a, b); }
  static Reg mul(Reg a, Reg b) { return _mm256_mullo_epi32(a, b); }
  static u_int32_t sum(Reg a) {
    const __m128i s = _mm_add_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
    return fold(static_cast<std::uint64_t>(_mm_cvtsi128_si64(s)),
                static_cast<std::uint64_t>(_mm_extract_epi64(s, 1)));
  }
};

}  // namespace
}  // namespace hamhash_single

const hamhash_lib::Single hamhash_lib::kSingleAvx2 =
    hamhash_single::singles<hamhash_single::Avx2>();
#endif
