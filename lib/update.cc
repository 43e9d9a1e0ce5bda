// SPDX-License-Identifier: BSD-2-Clause
// A key in pieces.
//
// The steps of __ham_func2 to __ham_func4 are affine in the running value,
// h' = m * h + (terms of the byte alone), so len bytes from a start h give
// m^len * h plus what the same bytes give from 0.  Each update is then the
// library's single-key kernel on the piece and one power of m, and only
// m^len * h + ... waits for h, so a chain of pieces overlaps.  Only FNV-0's
// xor needs a loop of its own.
#include "func5.h"
#include "own.h"
#include "recurrence.h"

namespace {

// The longest piece one call of a single-key kernel takes.
constexpr size_t kPiece = 0x80000000U;

// Below this length the plain step from h costs less than the power and
// the call: on keys of 3 to 12 bytes, 1.2-2x faster in bulk (bench/README.md).
constexpr size_t kShort = 16;

template <class F, ham_hash_fn fn>
u_int32_t affine(u_int32_t h, const void *data, size_t len) {
  const auto *k = static_cast<const u_int8_t *>(data);
  if (len < kShort) {
    return F::steps(h, k, len);
  }
  while (len != 0) {
    const size_t n = len < kPiece ? len : kPiece;
    h = hamhash_rec::power<F::kMul>(n) * h + fn(k, static_cast<u_int32_t>(n));
    k += n;
    len -= n;
  }
  return h;
}

}  // namespace

extern "C" {

u_int32_t hamhash_own_update2(u_int32_t h, const void *data, size_t len) {
  return affine<hamhash_rec::Func2, hamhash_own2>(h, data, len);
}

u_int32_t hamhash_own_update3(u_int32_t h, const void *data, size_t len) {
  return affine<hamhash_rec::Func3, hamhash_own3>(h, data, len);
}

u_int32_t hamhash_own_update4(u_int32_t h, const void *data, size_t len) {
  return affine<hamhash_rec::Func4, hamhash_own4>(h, data, len);
}

u_int32_t hamhash_own_update5(u_int32_t h, const void *data, size_t len) {
  return hamhash_func5::update(h, data, len);
}

}  // extern "C"

HAMHASH_ALIAS(u_int32_t hamhash_update2(u_int32_t, const void *, size_t), hamhash_own_update2);
HAMHASH_ALIAS(u_int32_t hamhash_update3(u_int32_t, const void *, size_t), hamhash_own_update3);
HAMHASH_ALIAS(u_int32_t hamhash_update4(u_int32_t, const void *, size_t), hamhash_own_update4);
HAMHASH_ALIAS(u_int32_t hamhash_update5(u_int32_t, const void *, size_t), hamhash_own_update5);
