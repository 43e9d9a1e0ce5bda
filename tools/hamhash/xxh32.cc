// SPDX-License-Identifier: BSD-2-Clause
#include "xxh32.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>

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

// The lanes of keys of a stripe or more (bits of long_keys) again, through
// the library.
void LongKeys(unsigned long_keys, const void *const *keys, const u_int32_t *lens,
              std::uint32_t *values) {
  for (; long_keys != 0; long_keys &= long_keys - 1) {
    const auto k = static_cast<unsigned>(__builtin_ctz(long_keys));
    values[k] = LibraryXxh32(keys[k], lens[k]);
  }
}

using Many = void (*)(const void *const *keys, const u_int32_t *lens, std::uint32_t *values,
                      std::size_t n);

// many over the last n keys, fewer than a turn of its kLanes lanes: the
// lanes after them given keys of no bytes, and their values dropped.
template <std::size_t kLanes>
void Padded(Many many, const void *const *keys, const u_int32_t *lens, std::uint32_t *values,
            std::size_t n) {
  const void *k[kLanes] = {};
  u_int32_t l[kLanes] = {};
  std::uint32_t v[kLanes];
  std::copy(keys, keys + n, k);
  std::copy(lens, lens + n, l);
  many(k, l, v, kLanes);
  std::copy(v, v + n, values);
}

// Eight keys at a time.
// AVX2's masked loads are of words, and took as long as the rest, so a
// key's bytes come from one 16-byte load, which may take bytes past it
// (cleared) but none of the next page, which may not be readable: a key
// that starts too near one is copied (a few in a thousand).  Those loads
// are not AddressSanitizer's to check.
[[gnu::target("avx2")]] __attribute__((no_sanitize("address"))) void Avx2(const void *const *keys,
                                                                          const u_int32_t *lens,
                                                                          std::uint32_t *values,
                                                                          std::size_t n) {
  // 16 bytes of 0xff then 16 of 0: from kMask + 16 - len, a key's bytes.
  alignas(32) static const unsigned char kMask[32] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                                      0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                                      0xff, 0xff, 0xff, 0xff};
  constexpr std::uintptr_t kPage = 4096;  // the least there is
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i len = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lens + i));
    // Lanes with len / kStripe == 0.
    const __m256i fits = _mm256_cmpeq_epi32(_mm256_srli_epi32(len, 4), _mm256_setzero_si256());
    const unsigned long_keys =
        ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(fits))) & 0xff;
    // A turn of only long keys by the plain loop: calls from here took a
    // few percent longer a key (paths, Zen 5).
    if (long_keys == 0xff) {
      Plain(keys + i, lens + i, values + i, 8);
      continue;
    }
    __m128i block[8];
#pragma GCC unroll 8
    for (std::size_t k = 0; k < 8; k++) {
      const u_int32_t l = lens[i + k] < kStripe ? lens[i + k] : 0;
      // Nothing is read of a key of no bytes (or a long one), whose place
      // may be past the readable: 16 bytes of 0 are, never copied.
      const void *from = l != 0 ? keys[i + k] : kMask + 16;
      alignas(16) unsigned char copy[16] = {};
      if ((reinterpret_cast<std::uintptr_t>(from) & (kPage - 1)) > kPage - sizeof copy) {
        std::memcpy(copy, from, l);
        from = copy;
      }
      block[k] = _mm_and_si128(_mm_loadu_si128(static_cast<const __m128i *>(from)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i *>(kMask + 16 - l)));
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
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(values + i), reinterpret_cast<__m256i>(h));
    LongKeys(long_keys, keys + i, lens + i, values + i);
  }
  if (i < n) Padded<8>(Avx2, keys + i, lens + i, values + i, n - i);
}

// Sixteen keys at a time, each key's bytes by a masked load, which reads
// none past them.
[[gnu::target("avx512f,avx512bw,avx512vl")]] void Avx512(const void *const *keys,
                                                         const u_int32_t *lens,
                                                         std::uint32_t *values, std::size_t n) {
  // The mask of a key's bytes by its length, none for a long one: a
  // lookup took less than a shift (8% less a key on Zen 5).
  static constexpr __mmask16 kBytes[kStripe + 1] = {0,     0x1,    0x3,    0x7,    0xf,   0x1f,
                                                    0x3f,  0x7f,   0xff,   0x1ff,  0x3ff, 0x7ff,
                                                    0xfff, 0x1fff, 0x3fff, 0x7fff, 0};
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i len = _mm512_loadu_si512(lens + i);
    const unsigned long_keys = _mm512_cmpge_epu32_mask(len, _mm512_set1_epi32(kStripe));
    if (long_keys == 0xffff) {  // as in Avx2
      Plain(keys + i, lens + i, values + i, 16);
      continue;
    }
    __m128i block[16];
    for (std::size_t k = 0; k < 16; k++)
      block[k] = _mm_maskz_loadu_epi8(kBytes[std::min(lens[i + k], kStripe)], keys[i + k]);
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
    _mm512_storeu_si512(values + i, reinterpret_cast<__m512i>(h));
    LongKeys(long_keys, keys + i, lens + i, values + i);
  }
  if (i < n) Padded<16>(Avx512, keys + i, lens + i, values + i, n - i);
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
