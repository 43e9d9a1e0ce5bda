// SPDX-License-Identifier: BSD-2-Clause
// A key in pieces.
//
// The steps of __ham_func2 to __ham_func4 are affine in the running value,
// h' = m * h + (terms of the byte alone), so len bytes from a start h give
// m^len * h plus what the same bytes give from 0.  Each update is then the
// library's own tuned function on the piece and one power of m, and only
// m^len * h + ... waits for h, so a chain of pieces overlaps.  Only FNV-0's
// xor needs a loop of its own.
#include <array>

#include "hamhash.h"

namespace {

// m^0 .. m^255, built by the compiler: the power of a piece shorter than
// 256 bytes is one load.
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
// m^256.  Without a branch on each bit: the bits of a piece's length are
// as good as random.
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

// The longest piece one call of a library function takes.
constexpr size_t kPiece = 0x80000000U;

// Below this length the plain step from h costs less than the power and
// the call: on keys of 3 to 12 bytes, 1.2-2x faster in bulk (bench/README.md).
constexpr size_t kShort = 16;

// m and a: the step h' = m * h + a + c of fn.
template <u_int32_t m, u_int32_t a, ham_hash_fn fn>
u_int32_t affine(u_int32_t h, const void *data, size_t len) {
  const auto *k = static_cast<const u_int8_t *>(data);
  if (len < kShort) {
    for (size_t i = 0; i < len; i++) {
      h = h * m + a + k[i];
    }
    return h;
  }
  while (len != 0) {
    const size_t n = len < kPiece ? len : kPiece;
    h = power<m>(n) * h + fn(k, static_cast<u_int32_t>(n));
    k += n;
    len -= n;
  }
  return h;
}

}  // namespace

extern "C" {

u_int32_t hamhash_update2(u_int32_t h, const void *data, size_t len) {
  return affine<0x63c63cd9U, 0x9c39c33dU, __ham_func2>(h, data, len);
}

u_int32_t hamhash_update3(u_int32_t h, const void *data, size_t len) {
  return affine<65599U, 0, __ham_func3>(h, data, len);
}

u_int32_t hamhash_update4(u_int32_t h, const void *data, size_t len) {
  return affine<33U, 0, __ham_func4>(h, data, len);
}

u_int32_t hamhash_update5(u_int32_t h, const void *data, size_t len) {
  const auto *k = static_cast<const u_int8_t *>(data);
  for (size_t i = 0; i < len; i++) {
    h = (h * 16777619U) ^ k[i];
  }
  return h;
}

}  // extern "C"
