// SPDX-License-Identifier: BSD-2-Clause
#include "xxh32.h"

#include <xxhash.h>
namespace {
// The library's XXH32, seed 0, for keys of a stripe or more.
XXH32_hash_t LibraryXxh32(const void *data, std::size_t len) { return XXH32(data, len, 0); }
}  // namespace
// And the same code inlined, as XXH32 from here on, for shorter keys on
// the plain path: a call a key cost more than hashing one.
#define XXH_INLINE_ALL
#include <xxhash.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstring>
#define HAMHASH_XXH32_LANES
#endif

namespace hamhash_cli {

namespace {

// XXH32's stripe: shorter keys take its short form alone.
constexpr u_int32_t kStripe = 16;

void Plain(const void *const *keys, const u_int32_t *lens, std::uint32_t *values, std::size_t n) {
  for (std::size_t i = 0; i < n; i++)
    values[i] = lens[i] < kStripe ? XXH32(keys[i], lens[i], 0) : LibraryXxh32(keys[i], lens[i]);
}

#ifdef HAMHASH_XXH32_LANES

// A key a lane, in GNU vectors, so that one kernel serves both widths; it
// is inlined into each path's function, which compiles it for that path.
using U32x8 = std::uint32_t __attribute__((vector_size(32)));
using U32x16 = std::uint32_t __attribute__((vector_size(64)));

// XXH32's short form with seed 0 of keys shorter than a stripe, a key a
// lane: its 4-byte words, its bytes past them, the avalanche.  word[j]
// holds each key's word j where it has one, and its len % 4 last bytes
// (the others 0) in the word after its last; what is past that, and the
// lanes of longer keys, do not matter.  Lanes of different lengths take
// each round or leave it by a mask.
template <typename V>
[[gnu::always_inline]] inline void ShortForm(const V (&word)[4], const V &len, V *h) {
  // Written out, with no helpers: one taking vectors by value would be
  // compiled for the default target, which passes them otherwise (gcc's
  // -Wpsabi).
  const V words = len >> 2, bytes = len & 3;
  V acc = len + XXH_PRIME32_5;
  V tail = word[0];
  for (std::uint32_t j = 0; j < 3; j++) {
    const V in = reinterpret_cast<V>(words > j);
    V next = acc + word[j] * XXH_PRIME32_3;
    next = ((next << 17) | (next >> 15)) * XXH_PRIME32_4;
    acc = (next & in) | (acc & ~in);
    tail = (word[j + 1] & in) | (tail & ~in);
  }
  for (std::uint32_t k = 0; k < 3; k++) {
    const V in = reinterpret_cast<V>(bytes > k);
    V next = acc + ((tail >> (8 * k)) & 0xff) * XXH_PRIME32_5;
    next = ((next << 11) | (next >> 21)) * XXH_PRIME32_1;
    acc = (next & in) | (acc & ~in);
  }
  acc ^= acc >> 15;
  acc *= XXH_PRIME32_2;
  acc ^= acc >> 13;
  acc *= XXH_PRIME32_3;
  acc ^= acc >> 16;
  *h = acc;
}

// The lanes of keys of a stripe or more (bits of long) again, through the
// library.
void LongKeys(unsigned long_keys, const void *const *keys, const u_int32_t *lens,
              std::uint32_t *values) {
  for (; long_keys != 0; long_keys &= long_keys - 1) {
    const auto k = static_cast<unsigned>(__builtin_ctz(long_keys));
    values[k] = LibraryXxh32(keys[k], lens[k]);
  }
}

// Rows of k all-ones words, from kOnes + 8 - k: the lanes in use, and a
// key's whole words.
alignas(64) constexpr std::int32_t kOnes[16] = {-1, -1, -1, -1, -1, -1, -1, -1};

// Eight keys at a time.  A key's whole words by a masked load, which reads
// none of the bytes past them; its len % 4 last bytes one at a time: the
// first, the middle and the last of them.
[[gnu::target("avx2")]] void Avx2(const void *const *keys, const u_int32_t *lens,
                                  std::uint32_t *values, std::size_t n) {
  static const unsigned char kNone[1] = {0};
  for (std::size_t i = 0; i < n; i += 8) {
    const std::size_t count = n - i < 8 ? n - i : 8;
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kOnes + 8 - count));
    const __m256i len = _mm256_maskload_epi32(reinterpret_cast<const int *>(lens + i), in);
    __m128i block[8];
    unsigned long_keys = 0;
    for (std::size_t k = 0; k < 8; k++) {
      block[k] = _mm_setzero_si128();
      if (k >= count) continue;
      const u_int32_t l = lens[i + k] < kStripe ? lens[i + k] : 0;
      long_keys |= static_cast<unsigned>(l != lens[i + k]) << k;
      const auto *p = static_cast<const unsigned char *>(keys[i + k]);
      const __m128i whole = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kOnes + 8 - l / 4));
      const u_int32_t t = l & 3, mid = t >> 1, last = t != 0 ? t - 1 : 0;
      const unsigned char *rest = t != 0 ? p + (l & ~3U) : kNone;
      const u_int32_t tail = rest[0] | static_cast<u_int32_t>(rest[mid]) << (8 * mid) |
                             static_cast<u_int32_t>(rest[last]) << (8 * last);
      // The words from the key's last on hold its tail: ShortForm takes it
      // from the first of them.
      block[k] =
          _mm_blendv_epi8(_mm_set1_epi32(static_cast<int>(tail)),
                          _mm_maskload_epi32(reinterpret_cast<const int *>(p), whole), whole);
    }
    __m256i row[4];
    for (int c = 0; c < 4; c++)
      row[c] = _mm256_inserti128_si256(_mm256_castsi128_si256(block[c]), block[c + 4], 1);
    const __m256i lo01 = _mm256_unpacklo_epi32(row[0], row[1]);
    const __m256i hi01 = _mm256_unpackhi_epi32(row[0], row[1]);
    const __m256i lo23 = _mm256_unpacklo_epi32(row[2], row[3]);
    const __m256i hi23 = _mm256_unpackhi_epi32(row[2], row[3]);
    const U32x8 word[4] = {
        reinterpret_cast<U32x8>(_mm256_unpacklo_epi64(lo01, lo23)),
        reinterpret_cast<U32x8>(_mm256_unpackhi_epi64(lo01, lo23)),
        reinterpret_cast<U32x8>(_mm256_unpacklo_epi64(hi01, hi23)),
        reinterpret_cast<U32x8>(_mm256_unpackhi_epi64(hi01, hi23)),
    };
    U32x8 h;
    ShortForm(word, reinterpret_cast<U32x8>(len), &h);
    _mm256_maskstore_epi32(reinterpret_cast<int *>(values + i), in, reinterpret_cast<__m256i>(h));
    LongKeys(long_keys, keys + i, lens + i, values + i);
  }
}

// Sixteen keys at a time, each key's bytes by a masked load, which reads
// none past them.
[[gnu::target("avx512f,avx512bw,avx512vl")]] void Avx512(const void *const *keys,
                                                         const u_int32_t *lens,
                                                         std::uint32_t *values, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 16) {
    const std::size_t count = n - i < 16 ? n - i : 16;
    const auto in = static_cast<__mmask16>((1U << count) - 1);
    const __m512i len = _mm512_maskz_loadu_epi32(in, lens + i);
    const unsigned long_keys = _mm512_mask_cmpge_epu32_mask(in, len, _mm512_set1_epi32(kStripe));
    __m128i block[16];
    for (std::size_t k = 0; k < 16; k++) {
      block[k] = _mm_setzero_si128();
      if (k >= count) continue;
      const u_int32_t l = lens[i + k];
      block[k] = _mm_maskz_loadu_epi8(static_cast<__mmask16>(l < kStripe ? (1U << l) - 1 : 0),
                                      keys[i + k]);
    }
    // The zero-masked forms, with every lane: gcc 12 takes the others'
    // undefined vector for an uninitialised one and warns.
    __m512i row[4];
    for (int c = 0; c < 4; c++) {
      row[c] = _mm512_zextsi128_si512(block[c]);
      row[c] = _mm512_maskz_inserti32x4(0xffff, row[c], block[c + 4], 1);
      row[c] = _mm512_maskz_inserti32x4(0xffff, row[c], block[c + 8], 2);
      row[c] = _mm512_maskz_inserti32x4(0xffff, row[c], block[c + 12], 3);
    }
    const __m512i lo01 = _mm512_maskz_unpacklo_epi32(0xffff, row[0], row[1]);
    const __m512i hi01 = _mm512_maskz_unpackhi_epi32(0xffff, row[0], row[1]);
    const __m512i lo23 = _mm512_maskz_unpacklo_epi32(0xffff, row[2], row[3]);
    const __m512i hi23 = _mm512_maskz_unpackhi_epi32(0xffff, row[2], row[3]);
    const U32x16 word[4] = {
        reinterpret_cast<U32x16>(_mm512_maskz_unpacklo_epi64(0xff, lo01, lo23)),
        reinterpret_cast<U32x16>(_mm512_maskz_unpackhi_epi64(0xff, lo01, lo23)),
        reinterpret_cast<U32x16>(_mm512_maskz_unpacklo_epi64(0xff, hi01, hi23)),
        reinterpret_cast<U32x16>(_mm512_maskz_unpackhi_epi64(0xff, hi01, hi23)),
    };
    U32x16 h;
    ShortForm(word, reinterpret_cast<U32x16>(len), &h);
    _mm512_mask_storeu_epi32(values + i, in, reinterpret_cast<__m512i>(h));
    LongKeys(long_keys, keys + i, lens + i, values + i);
  }
}

#endif  // HAMHASH_XXH32_LANES

}  // namespace

bool Xxh32Runs(Xxh32Path path) {
  switch (path) {
    case Xxh32Path::kPlain:
      return true;
#ifdef HAMHASH_XXH32_LANES
    case Xxh32Path::kAvx2:
      return __builtin_cpu_supports("avx2");
    case Xxh32Path::kAvx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl");
#endif
    default:
      return false;
  }
}

void Xxh32ManyOn(Xxh32Path path, const void *const *keys, const u_int32_t *lens,
                 std::uint32_t *values, std::size_t n) {
  switch (path) {
#ifdef HAMHASH_XXH32_LANES
    case Xxh32Path::kAvx2:
      Avx2(keys, lens, values, n);
      return;
    case Xxh32Path::kAvx512:
      Avx512(keys, lens, values, n);
      return;
#endif
    default:
      Plain(keys, lens, values, n);
  }
}

void Xxh32Many(const void *const *keys, const u_int32_t *lens, std::uint32_t *values,
               std::size_t n) {
  static const Xxh32Path widest = Xxh32Runs(Xxh32Path::kAvx512) ? Xxh32Path::kAvx512
                                  : Xxh32Runs(Xxh32Path::kAvx2) ? Xxh32Path::kAvx2
                                                                : Xxh32Path::kPlain;
  Xxh32ManyOn(widest, keys, lens, values, n);
}

}  // namespace hamhash_cli
