// SPDX-License-Identifier: BSD-2-Clause
// A key in pieces.
//
// The steps of __ham_func2 to __ham_func4 are affine in the running value,
// h' = m * h + (terms of the byte alone), so len bytes from a start h give
// m^len * h plus what the same bytes give from 0.  Each update is then the
// library's own tuned function on the piece and one power of m; only
// FNV-0's xor needs a loop of its own.
#include <cstdint>

#include "hamhash.h"

namespace {

// m^e modulo 2^32, by squaring.
u_int32_t power(u_int32_t m, std::uint64_t e) {
  u_int32_t r = 1;
  for (; e != 0; e >>= 1) {
    if ((e & 1U) != 0) {
      r *= m;
    }
    m *= m;
  }
  return r;
}

// The longest piece one call of a library function takes.
constexpr size_t kPiece = 0x80000000U;

template <u_int32_t m, ham_hash_fn fn>
u_int32_t affine(u_int32_t h, const void *data, size_t len) {
  const auto *k = static_cast<const u_int8_t *>(data);
  while (len != 0) {
    const size_t n = len < kPiece ? len : kPiece;
    h = power(m, n) * h + fn(k, static_cast<u_int32_t>(n));
    k += n;
    len -= n;
  }
  return h;
}

}  // namespace

extern "C" {

u_int32_t hamhash_update2(u_int32_t h, const void *data, size_t len) {
  return affine<0x63c63cd9U, __ham_func2>(h, data, len);
}

u_int32_t hamhash_update3(u_int32_t h, const void *data, size_t len) {
  return affine<65599U, __ham_func3>(h, data, len);
}

u_int32_t hamhash_update4(u_int32_t h, const void *data, size_t len) {
  return affine<33U, __ham_func4>(h, data, len);
}

u_int32_t hamhash_update5(u_int32_t h, const void *data, size_t len) {
  const auto *k = static_cast<const u_int8_t *>(data);
  for (size_t i = 0; i < len; i++) {
    h = (h * 16777619U) ^ k[i];
  }
  return h;
}

}  // extern "C"
