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
  static constexpr size_t kBlocks = 4;
  using Reg = __m256i;

  static Reg splat(u_int32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
  static Reg widen(const u_int8_t *p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
  }
  static Reg loadu32(const u_int32_t *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  }
  static Reg add(Reg a, Reg b) { return _mm256_add_epi32(a, b); }
  static Reg and_(Reg a, Reg b) { return _mm256_and_si256(a, b); }
  static Reg mul(Reg a, Reg b) { return _mm256_mullo_epi32(a, b); }
  static u_int32_t sum(Reg a) {
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<u_int32_t>(_mm_cvtsi128_si32(s));
  }
};

}  // namespace
}  // namespace hamhash_single

const hamhash_lib::Single hamhash_lib::kSingleAvx2 =
    hamhash_single::singles<hamhash_single::Avx2>();
#endif
