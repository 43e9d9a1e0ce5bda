// SPDX-License-Identifier: BSD-2-Clause
// The single-key kernel of func2 .. func4 on a vector type V of kWidth
// 32-bit lanes (each instruction set's file gives its own V).
//
// A key is sum (c_i + a) * m^(n-1-i) modulo 2^32, so its bytes may be
// summed in any grouping.  Lane j of accumulator r takes byte r * kWidth + j
// of every round of kBlocks * kWidth bytes: a round multiplies each
// accumulator by m^(bytes a round) and adds its bytes, with kBlocks chains
// side by side.  The last block is loaded to end at the key's end, and its
// bytes that a round already took are masked off; the accumulators move on
// by m^(the rest) past it.  Each lane is then weighted by the power of m
// its place leaves and the lanes summed.  Only the key's own bytes are
// read, from keys of kWidth bytes up.
//
// Everything here has internal linkage, as in many_kernel.h: each file
// compiles it with its own instruction set.
#ifndef HAMHASH_LIB_SINGLE_KERNEL_H
#define HAMHASH_LIB_SINGLE_KERNEL_H

#include "paths.h"
#include "recurrence.h"

namespace hamhash_single {
namespace {  // NOLINT(cert-dcl59-cpp,google-build-namespaces): see above

#if defined(__GNUC__)
#define HAMHASH_SINGLE_INLINE inline __attribute__((always_inline))
#else
#define HAMHASH_SINGLE_INLINE inline
#endif

// The constants of a round of n bytes: weight[j] = m^(n-1-j), the power
// that a byte at j of the last block is worth; keep[t + j] is all ones where
// byte j of the last block is one of its last t.
template <u_int32_t m, size_t n>
struct Round {
  u_int32_t weight[n];
  u_int32_t keep[2 * n];
};

template <u_int32_t m, size_t n>
constexpr Round<m, n> round_constants() {
  Round<m, n> c{};
  u_int32_t x = 1;
  for (size_t j = n; j-- > 0;) {
    c.weight[j] = x;
    x *= m;
  }
  for (size_t j = 0; j < 2 * n; j++) {
    c.keep[j] = j >= n ? ~0U : 0U;
  }
  return c;
}

template <u_int32_t m, size_t n>
constexpr Round<m, n> kRound = round_constants<m, n>();

template <class V, class F>
HAMHASH_SINGLE_INLINE typename V::Reg bytes(const u_int8_t *p) {
  if constexpr (F::kAdd != 0) {
    return V::add(V::widen(p), V::splat(F::kAdd));
  } else {
    return V::widen(p);
  }
}

// A key of at least kBlocks * kWidth bytes, in rounds of that many.
template <class V, class F, size_t kBlocks>
HAMHASH_SINGLE_INLINE u_int32_t rounds(const u_int8_t *k, u_int32_t len) {
  constexpr size_t kWidth = V::kWidth;
  constexpr size_t kBytes = kBlocks * kWidth;
  constexpr u_int32_t m = F::kMul;
  constexpr const Round<m, kBytes> &c = kRound<m, kBytes>;
  using Reg = typename V::Reg;
  const Reg step = V::splat(hamhash_rec::kPowers<m>[kBytes]);
  // The first round starts the sums; each later one waits on them for one
  // multiply and one add.
  Reg acc[kBlocks];
  for (size_t r = 0; r < kBlocks; r++) {
    acc[r] = bytes<V, F>(k + r * kWidth);
  }
  const u_int8_t *const last = k + (len - kBytes);
  for (k += kBytes; k <= last; k += kBytes) {
    for (size_t r = 0; r < kBlocks; r++) {
      acc[r] = V::add(V::mul(acc[r], step), bytes<V, F>(k + r * kWidth));
    }
  }
  // The sums move on by m^rest through their weights, which do not wait
  // for them: a sum's chain ends with one multiply and the adds.
  const Reg rest_step = V::splat(hamhash_rec::kPowers<m>[len % kBytes]);
  Reg sum = V::splat(0);
  for (size_t r = 0; r < kBlocks; r++) {
    const Reg weight = V::loadu32(c.weight + r * kWidth);
    const Reg tail =
        V::and_(bytes<V, F>(last + r * kWidth), V::loadu32(c.keep + len % kBytes + r * kWidth));
    sum = V::add(sum, V::add(V::mul(acc[r], V::mul(weight, rest_step)), V::mul(tail, weight)));
  }
  return V::sum(sum);
}

// Keys of hamhash_lib::kShort bytes and more (shorter ones never get here).
template <class V, class F>
u_int32_t kernel(const void *key, u_int32_t len) {
  static_assert(V::kWidth <= hamhash_lib::kShort, "a key fills at least one block");
  const auto *k = static_cast<const u_int8_t *>(key);
  if (len >= V::kBlocks * V::kWidth) {
    return rounds<V, F, V::kBlocks>(k, len);
  }
  return rounds<V, F, 1>(k, len);
}

template <class V>
constexpr hamhash_lib::Single singles() {
  return {{kernel<V, hamhash_rec::Func2>, kernel<V, hamhash_rec::Func3>,
           kernel<V, hamhash_rec::Func4>}};
}

}  // namespace
}  // namespace hamhash_single

#endif
