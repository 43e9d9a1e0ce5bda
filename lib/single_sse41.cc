// SPDX-License-Identifier: BSD-2-Clause
// The single-key kernel on SSE4.1: SSE2's lanes, with a 32-bit multiply and
// a widening load of four bytes.  Built with -msse4.1 and only called where
// the processor has it.
#include "single_kernel.h"

#if defined(HAMHASH_MANY_X86)
#include <smmintrin.h>

#include <cstring>

namespace hamhash_single {
namespace {

struct Sse41 {
  static constexpr size_t kWidth = 4;
  static constexpr size_t kBlocks = 8;
  using Reg = __m128i;

  static Reg splat(u_int32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
  static Reg widen(const u_int8_t *p) {
    int w;
    std::memcpy(&w, p, sizeof w);
    return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(w));
  }
  static Reg loadu32(const u_int32_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  }
  // As Avx2::quads (SSSE3's multiply-add, which SSE4.1 processors have).
  static constexpr bool kQuads = true;
  template <u_int32_t m>
  static Reg quads(const u_int8_t *p) {
    const Reg pairs = _mm_maddubs_epi16(loadu32(reinterpret_cast<const u_int32_t *>(p)),
                                        _mm_set1_epi16(static_cast<short>(m | 1U << 8)));
    return _mm_madd_epi16(pairs, _mm_set1_epi32(static_cast<int>(m * m | 1U << 16)));
  }
  static Reg add(Reg a, Reg b) { return _mm_add_epi32(a, b); }
  static Reg and_(Reg a, Reg b) { return _mm_and_si128(a, b); }
  static Reg mul(Reg a, Reg b) { return _mm_mullo_epi32(a, b); }
  static u_int32_t sum(Reg a) {
    return fold(static_cast<std::uint64_t>(_mm_cvtsi128_si64(a)),
                static_cast<std::uint64_t>(_mm_extract_epi64(a, 1)));
  }
};

}  // namespace
}  // namespace hamhash_single

const hamhash_lib::Single hamhash_lib::kSingleSse41 =
    hamhash_single::singles<hamhash_single::Sse41>();
#endif
