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

// For the fast calls' short path, which clang left out of line (one more
// jump a key).
#if defined(__GNUC__)
#define HAMHASH_REC_INLINE __attribute__((always_inline))
#else
#define HAMHASH_REC_INLINE
#endif

namespace hamhash_rec {

constexpr u_int32_t kMul2 = 0x63c63cd9U;
constexpr u_int32_t kAdd2 = 0x9c39c33dU;
constexpr u_int32_t kMul3 = 65599U;
constexpr u_int32_t kMul4 = 33U;
constexpr u_int32_t kMul5 = 16777619U;

// Keeps the compiler from re-associating the terms around it into a
// longer chain (plain C++ with HAMHASH_NO_ASM: the same values).
inline u_int32_t opaque(u_int32_t v) {
#if defined(__GNUC__) && !defined(HAMHASH_NO_ASM)
  __asm__("" : "+r"(v));
#endif
  return v;
}

// Internal linkage, as the batch kernels' files include these with their
// own instruction sets: one copy picked by the linker could run AVX2 code on
// a processor without it.
namespace {  // NOLINT(cert-dcl59-cpp,google-build-namespaces): see above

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

inline std::uint64_t le64(const u_int8_t *p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
#else
  return le32(p) | std::uint64_t{le32(p + 4)} << 32;
#endif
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
  // From h = 0, a key of fewer than 16 bytes.  From 4 bytes on, its last
  // four are four multiplies apart (last4()) and the bytes before them
  // pairs(), times m^4: on a 4-byte key one multiply and the adds wait
  // after the loads.  Where two bytes c0 * m + c1 fit 16 bits and two such
  // pairs p0 * m^2 + p1 32 (func4), there is no loop at all: before the
  // last four, 4 to 7 bytes take one pair at most (pairs() of 0 to 3 bytes,
  // laid out by clang with taken jumps, cost 4-byte keys 12%); 8 to 15
  // bytes are one or two 8-byte loads inside the key, the first shifted to
  // drop what the second repeats, each byte times its power of m in lanes.
  HAMHASH_REC_INLINE static u_int32_t short_key(const u_int8_t *k, size_t len) {
    if (len < 4) {
      return pairs(k, len);
    }
    if (!kNarrow) {
      return pairs(k, len - 4) * kM4 + last4(k + len - 4);
    }
    if (len < 8) {
      // The up to three bytes before the last four, as pairs() takes them
      // but with one pair at most.
      const size_t odd = len & 1U;
      u_int32_t h = k[0] & (0U - static_cast<u_int32_t>(odd));
      if ((len & 2U) != 0) {
        h = h * kM2 + (k[odd] * m + k[odd + 1]);
      }
      return h * kM4 + last4(k + len - 4);
    }
    if (len == 8) {
      return dot8(le64(k));
    }
    return dot8(le64(k) << 8 * (16 - len)) * kM8 + dot8(le64(k + len - 8));
  }

  // From h = 0, two bytes a step: h * m^2 + (c0 * m + c1 + a * (m + 1))
  // waits for h once per two bytes, half the chain of steps().  An odd
  // first byte starts h without a branch.
  static u_int32_t pairs(const u_int8_t *k, size_t len) {
    if (len == 0) {
      return 0;
    }
    const size_t odd = len & 1U;
    u_int32_t h = (k[0] + a) & (0U - static_cast<u_int32_t>(odd));
    for (k += odd, len -= odd; len != 0; k += 2, len -= 2) {
      const u_int32_t pair = k[0] * m + k[1] + a * (m + 1);
      if constexpr (m == 33) {
        // 33^2 = 2^10 + 2^6 + 1: two shifts and two adds on h's chain,
        // three cycles a pair where a multiply and an add take four.
        h = ((h << 10) + opaque(h << 6)) + opaque(h + pair);
      } else {
        h = h * (m * m) + pair;
      }
    }
    return h;
  }

 private:
  static constexpr u_int32_t kM2 = m * m;
  static constexpr u_int32_t kM3 = kM2 * m;
  static constexpr u_int32_t kM4 = kM2 * kM2;
  static constexpr u_int32_t kM8 = kM4 * kM4;
  static constexpr bool kNarrow =
      a == 0 && 255U * (m + 1ULL) < 0x10000U && 255U * (m + 1ULL) * (m * 1ULL * m + 1ULL) < 0x100000000ULL;

  // Four bytes times m^3 .. m^0, each multiply apart, in two sums that
  // opaque() keeps apart (gcc added the four one after another): after the
  // loads, one multiply and two adds wait, where steps wait for three.
  static u_int32_t last4(const u_int8_t *k) {
    return opaque(k[0] * kM3 + k[1] * kM2) + (k[2] * m + k[3] + a * (kM3 + kM2 + m + 1));
  }

  // Bytes 0 to 7 of x (byte j at bits 8j) times m^7 .. m^0: pairs in 16-bit
  // lanes, then pairs of pairs in 32-bit lanes.
  static u_int32_t dot8(std::uint64_t x) {
    const std::uint64_t p = (x & 0x00ff00ff00ff00ffULL) * m + (x >> 8 & 0x00ff00ff00ff00ffULL);
    const std::uint64_t q = (p & 0x0000ffff0000ffffULL) * kM2 + (p >> 16 & 0x0000ffff0000ffffULL);
    return static_cast<u_int32_t>(q) * kM4 + static_cast<u_int32_t>(q >> 32);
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
