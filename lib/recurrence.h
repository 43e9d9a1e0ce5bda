// SPDX-License-Identifier: BSD-2-Clause
// Inside the library: the four recurrences, written once for the single-key
// kernels, the update calls and the batch kernels.
//
//   func2  h' = h * kMul2 + kAdd2 + c
//   func3  h' = h * kMul3 + c
//   func4  h' = h * kMul4 + c
//   func5  h' = (h * kMul5) ^ c
//
// all from h = 0.  The first three are affine in h, so a key is a
// polynomial in the multiplier: n bytes give sum (c_i + a) * m^(n-1-i).
#ifndef HAMHASH_LIB_RECURRENCE_H
#define HAMHASH_LIB_RECURRENCE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hamhash.h"

namespace hamhash_rec {

constexpr u_int32_t kMul2 = 0x63c63cd9U;
constexpr u_int32_t kAdd2 = 0x9c39c33dU;
constexpr u_int32_t kMul3 = 65599U;
constexpr u_int32_t kMul4 = 33U;
constexpr u_int32_t kMul5 = 16777619U;

// Internal linkage: the batch kernels' files include these with their own
// instruction sets, and one copy picked by the linker could run AVX2 code on
// a processor without it.
namespace {  // NOLINT(cert-dcl59-cpp,google-build-namespaces): see above

#if defined(__GNUC__)
#define HAMHASH_REC_INLINE inline __attribute__((always_inline))
#else
#define HAMHASH_REC_INLINE inline
#endif

// Little-endian loads: one load where the host is little-endian (clang
// does not always make one of the bytes), the bytes elsewhere.
inline u_int32_t le32(const u_int8_t *p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  u_int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
#else
  return u_int32_t{p[0]} | u_int32_t{p[1]} << 8 | u_int32_t{p[2]} << 16 | u_int32_t{p[3]} << 24;
#endif
}

inline u_int64_t le64(const u_int8_t *p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  u_int64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
#else
  return le32(p) | u_int64_t{le32(p + 4)} << 32;
#endif
}

// A 16-byte block as two words: lo holds bytes 0 to 7, hi 8 to 15, byte j
// of each at bits 8j.
struct Block {
  u_int64_t lo, hi;
};

// The len (0 to 16) bytes at k at the end of a block, zeros before them.
// Overlapping loads that stay inside the key cover every length.
HAMHASH_REC_INLINE Block right_aligned(const u_int8_t *k, u_int32_t len) {
  if (len > 8) {
    return {le64(k) << (8 * (16 - len)), le64(k + len - 8)};
  }
  u_int64_t x = 0;
  if (len >= 4) {
    x = le32(k) | u_int64_t{le32(k + len - 4)} << (8 * (len - 4));
  } else if (len != 0) {
    x = k[0] | u_int64_t{k[len / 2]} << (8 * (len / 2)) | u_int64_t{k[len - 1]} << (8 * (len - 1));
  }
  // Two shifts: one of 64 bits, for the empty key, is undefined.
  const u_int32_t s = 4 * (8 - len);
  return {0, x << s << s};
}

}  // namespace

// m and a of an affine recurrence h' = h * m + a + c.
template <u_int32_t m, u_int32_t a = 0>
struct Affine {
  static constexpr u_int32_t kMul = m;
  static constexpr u_int32_t kAdd = a;
  static u_int32_t steps(u_int32_t h, const u_int8_t *k, size_t len) {
    for (size_t i = 0; i < len; i++) {
      h = h * m + a + k[i];
    }
    return h;
  }
  // A key of up to 16 bytes from h = 0, without a loop: its bytes
  // right-aligned in a block of 16, each times its power of m, plus what the
  // addend gives over len steps.  The lengths' one unpredictable branch is in
  // the loads.
  static u_int32_t short_key(const u_int8_t *k, u_int32_t len) {
    const Block b = right_aligned(k, len);
    return dot8(b.lo) * kM8 + dot8(b.hi) + kAddend[len];
  }

 private:
  static constexpr u_int32_t kM2 = m * m;
  static constexpr u_int32_t kM4 = kM2 * kM2;
  static constexpr u_int32_t kM8 = kM4 * kM4;
  // Two bytes c0 * m + c1 fit 16 bits, and two such pairs p0 * m^2 + p1 32.
  static constexpr bool kNarrow =
      255U * (m + 1ULL) < 0x10000U && 255U * (m + 1ULL) * (m * 1ULL * m + 1ULL) < 0x100000000ULL;
  // kAddend[n] = a * (m^(n-1) + ... + m + 1).
  static constexpr std::array<u_int32_t, 17> kAddend = [] {
    std::array<u_int32_t, 17> t{};
    for (size_t n = 1; n < t.size(); n++) {
      t[n] = t[n - 1] * m + a;
    }
    return t;
  }();

  // Bytes 0 to 7 of x (byte j at bits 8j) times m^7 .. m^0.
  static u_int32_t dot8(u_int64_t x) {
    if constexpr (kNarrow) {
      // Pairs in 16-bit lanes, then pairs of pairs in 32-bit lanes.
      const u_int64_t p = (x & 0x00ff00ff00ff00ffULL) * m + (x >> 8 & 0x00ff00ff00ff00ffULL);
      const u_int64_t q = (p & 0x0000ffff0000ffffULL) * kM2 + (p >> 16 & 0x0000ffff0000ffffULL);
      return static_cast<u_int32_t>(q) * kM4 + static_cast<u_int32_t>(q >> 32);
    } else {
      return dot4(static_cast<u_int32_t>(x)) * kM4 + dot4(static_cast<u_int32_t>(x >> 32));
    }
  }
  static u_int32_t dot4(u_int32_t x) {
    return (x & 0xffU) * (kM2 * m) + (x >> 8 & 0xffU) * kM2 + (x >> 16 & 0xffU) * m + (x >> 24);
  }
};

using Func2 = Affine<kMul2, kAdd2>;
using Func3 = Affine<kMul3>;
using Func4 = Affine<kMul4>;

inline u_int32_t steps5(u_int32_t h, const u_int8_t *k, size_t len) {
  for (size_t i = 0; i < len; i++) {
    h = (h * kMul5) ^ k[i];
  }
  return h;
}

// m^0 .. m^255, built by the compiler.
template <u_int32_t m>
constexpr std::array<u_int32_t, 256> kPowers = [] {
  std::array<u_int32_t, 256> p{};
  u_int32_t x = 1;
  for (u_int32_t &v : p) {
    v = x;
    x *= m;
  }
  return p;
}();

// m^e modulo 2^32: the low byte of e from the table, the rest by squaring
// m^256.  Without a branch on each bit: the bits of a length are as good as
// random.
template <u_int32_t m>
u_int32_t power(size_t e) {
  u_int32_t r = kPowers<m>[e & 255U];
  u_int32_t b = kPowers<m>[255] * m;
  for (e >>= 8; e != 0; e >>= 1) {
    r *= 1U + ((b - 1U) & (0U - static_cast<u_int32_t>(e & 1U)));
    b *= b;
  }
  return r;
}

// The inverse of an odd number modulo 2^32 (Newton's iteration doubles the
// correct low bits, from 3).
constexpr u_int32_t inverse(u_int32_t a) {
  u_int32_t x = a;
  for (int i = 0; i < 4; i++) {
    x *= 2U - a * x;
  }
  return x;
}

}  // namespace hamhash_rec

#endif
