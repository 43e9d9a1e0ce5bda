// SPDX-License-Identifier: BSD-2-Clause
// The batch kernel on AVX2: eight lanes, two registers of them for groups
// of short keys.  Built with -mavx2 and only called where the processor
// has it.
#include "many_kernel.h"

#if defined(HAMHASH_MANY_WIDE)
#include "ops_avx2.h"

namespace hamhash_batch {
namespace {

// A key of len (0 to 16) bytes is read as four words at offsets clamped to
// it, 0, 4, 8 and 12 at most len - 4 (or as its bytes 0, len / 2 and
// len - 1 in word 0 when it is shorter); kPlace[len] shuffles those 16
// bytes into the block, right-aligned, zeros before.
struct Places {
  alignas(16) char at[17][16];
};

constexpr Places places() {
  Places t{};
  for (u_int32_t len = 0; len <= 16; len++) {
    for (u_int32_t j = 0; j < 16; j++) {
      t.at[len][j] = -128;  // a top bit set: the shuffle puts 0
    }
    for (u_int32_t b = 0; b < len; b++) {
      u_int32_t from = b;
      if (len >= 4) {
        const u_int32_t word = b / 4 < 3 ? b / 4 : 3;
        const u_int32_t offset = 4 * word < len - 4 ? 4 * word : len - 4;
        from = 4 * word + b - offset;
      }
      t.at[len][16 - len + b] = static_cast<char>(from);
    }
  }
  return t;
}

constexpr Places kPlace = places();

struct Avx2 : hamhash_ops::Avx2 {
  static constexpr size_t kKeys = kWidth;  // keys side by side, one a lane
  using Row = __m128i;

  HAMHASH_BATCH_INLINE static Row head(const u_int8_t *k, u_int32_t len) {
    __m128i words;
    if (len >= 4) {
      const u_int32_t last = len - 4;
      words = _mm_cvtsi32_si128(static_cast<int>(le32(k)));
      words = _mm_insert_epi32(words, static_cast<int>(le32(k + (4 < last ? 4 : last))), 1);
      words = _mm_insert_epi32(words, static_cast<int>(le32(k + (8 < last ? 8 : last))), 2);
      words = _mm_insert_epi32(words, static_cast<int>(le32(k + last)), 3);
    } else {
      const u_int32_t w = len == 0 ? 0
                                   : u_int32_t{k[0]} | u_int32_t{k[len / 2]} << (8 * (len / 2)) |
                                         u_int32_t{k[len - 1]} << (8 * (len - 1));
      words = _mm_cvtsi32_si128(static_cast<int>(w));
    }
    return _mm_shuffle_epi8(words,
                            _mm_load_si128(reinterpret_cast<const __m128i *>(kPlace.at[len])));
  }
  static Row load(const u_int8_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  }
  HAMHASH_BATCH_INLINE static Row tail(const u_int8_t *end, u_int32_t len) {
    return _mm_and_si128(load(end - 16),
                         _mm_load_si128(reinterpret_cast<const __m128i *>(kTail.at[len])));
  }
  // t[q] holds word q of each row: rows i and i + 4 share a register, so
  // that one 4 by 4 transpose in each half does all eight.
  static void transpose(const Row *r, Reg *t) {
    const __m256i r04 = _mm256_inserti128_si256(_mm256_castsi128_si256(r[0]), r[4], 1);
    const __m256i r15 = _mm256_inserti128_si256(_mm256_castsi128_si256(r[1]), r[5], 1);
    const __m256i r26 = _mm256_inserti128_si256(_mm256_castsi128_si256(r[2]), r[6], 1);
    const __m256i r37 = _mm256_inserti128_si256(_mm256_castsi128_si256(r[3]), r[7], 1);
    const __m256i a = _mm256_unpacklo_epi32(r04, r15);
    const __m256i b = _mm256_unpackhi_epi32(r04, r15);
    const __m256i c = _mm256_unpacklo_epi32(r26, r37);
    const __m256i d = _mm256_unpackhi_epi32(r26, r37);
    t[0] = _mm256_unpacklo_epi64(a, c);
    t[1] = _mm256_unpackhi_epi64(a, c);
    t[2] = _mm256_unpacklo_epi64(b, d);
    t[3] = _mm256_unpackhi_epi64(b, d);
  }
};

}  // namespace

const Kernels kAvx2 = kernels<Two<Avx2>, Avx2, 17>();

}  // namespace hamhash_batch
#endif
