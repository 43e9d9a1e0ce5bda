// SPDX-License-Identifier: BSD-2-Clause
// The single-key kernel of func2 .. func4 on a vector type V of kWidth
// 32-bit lanes: each instruction set's file gives its own V, the lane
// operations of its ops_*.h and the blocks a round.
//
// A key is sum (c_i + a) * m^(n-1-i) modulo 2^32, so its bytes may be
// summed in any grouping, and the addend's part, a * sum m^i, apart from
// them.  Keys of up to 64 bytes are two overlapping halves, each byte times
// its weight.  Longer ones go in rounds: lane j of accumulator r takes byte
// r * kWidth + j of every round of kBlocks * kWidth bytes; a round
// multiplies each accumulator by m^(bytes a round) and adds its bytes, with
// kBlocks chains side by side, enough to cover the multiply's latency.  The
// last block is loaded to end at the key's end, and its bytes that a round
// already took are masked off; the accumulators move on by m^(the rest)
// past it.  Each lane is then weighted by the power of m its place leaves
// and the lanes summed.  Only the key's own bytes are read.
//
// Everything here has internal linkage, as in many_kernel.h: each file
// compiles it with its own instruction set.
#ifndef HAMHASH_LIB_SINGLE_KERNEL_H
#define HAMHASH_LIB_SINGLE_KERNEL_H

#include <array>
#include <type_traits>

#include "paths.h"
#include "recurrence.h"

namespace hamhash_single {
namespace {  // NOLINT(cert-dcl59-cpp,google-build-namespaces): see above

#if defined(__GNUC__)
#define HAMHASH_SINGLE_INLINE inline __attribute__((always_inline))
#define HAMHASH_SINGLE_NOINLINE __attribute__((noinline))
#else
#define HAMHASH_SINGLE_INLINE inline
#define HAMHASH_SINGLE_NOINLINE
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

// The sum of the n registers of s, in a tree: log2(n) adds wait on them.
template <class V, size_t n>
HAMHASH_SINGLE_INLINE typename V::Reg total(typename V::Reg *s) {
  for (size_t w = n; w > 1; w = (w + 1) / 2) {
    for (size_t r = 0; r < w / 2; r++) {
      s[r] = V::add(s[r], s[w - 1 - r]);
    }
  }
  return s[0];
}

// sum of m^i for i < n: what func2's addend gives a key of n bytes, times
// the addend.  Kept off the kernels' chains, where gcc put its add after
// each multiply (two adds a round waiting on the last); lengths under 256
// take one load.
template <u_int32_t m>
constexpr std::array<u_int32_t, 256> kSums = [] {
  std::array<u_int32_t, 256> g{};
  for (size_t i = 1; i != g.size(); i++) {  // cppcheck 2.10 reads "i <" as a template's
    g[i] = g[i - 1] * m + 1;
  }
  return g;
}();

template <u_int32_t m>
u_int32_t sums(size_t n) {
  // sum(a + b) = sum(a) + m^a * sum(b), over the bits of n from bit 8 up,
  // without a branch on each.
  u_int32_t g = kSums<m>[n & 255U];
  u_int32_t p = hamhash_rec::kPowers<m>[n & 255U];
  u_int32_t bit_sum = kSums<m>[255] * m + 1;
  u_int32_t bit_power = hamhash_rec::kPowers<m>[255] * m;
  for (n >>= 8; n != 0; n >>= 1) {
    const u_int32_t take = 0U - static_cast<u_int32_t>(n & 1U);
    g += p * bit_sum & take;
    p *= 1U + ((bit_power - 1U) & take);
    bit_sum += bit_power * bit_sum;
    bit_power *= bit_power;
  }
  return g;
}

// m^63 .. m^0: a byte at i of a key of len bytes, up to 64, is worth
// kDown[64 - len + i].
template <u_int32_t m>
constexpr std::array<u_int32_t, 64> kDown = [] {
  std::array<u_int32_t, 64> d{};
  u_int32_t x = 1;
  for (size_t i = d.size(); i-- > 0;) {
    d[i] = x;
    x *= m;
  }
  return d;
}();

// A key of n to 2n bytes (n = kBlocks * kWidth, 2n <= 64) without a loop:
// its first n bytes and its last n, each byte times its weight, and the
// weights of the last n's bytes that the first already took set to 0.  The
// weights do not wait on the key: one multiply between the loads and the
// sum.
template <class V, class F, size_t kBlocks>
HAMHASH_SINGLE_INLINE typename V::Reg halves(const u_int8_t *k, u_int32_t len) {
  constexpr size_t kWidth = V::kWidth;
  constexpr size_t n = kBlocks * kWidth;
  static_assert(2 * n <= 64, "weights from kDown");
  const u_int32_t *const down = kDown<F::kMul>.data();
  const u_int32_t *const keep = kRound<F::kMul, n>.keep + (len - n);
  const u_int8_t *const last = k + (len - n);
  using Reg = typename V::Reg;
  Reg s[2 * kBlocks];
  for (size_t r = 0; r < kBlocks; r++) {
    const Reg tail_weight =
        V::and_(V::loadu32(down + 64 - n + r * kWidth), V::loadu32(keep + r * kWidth));
    s[r] = V::mul(V::widen(k + r * kWidth), V::loadu32(down + 64 - len + r * kWidth));
    s[kBlocks + r] = V::mul(V::widen(last + r * kWidth), tail_weight);
  }
  return total<V, 2 * kBlocks>(s);
}

// Bytes a lane of V takes of F's key in rounds(): four where V folds them
// (quads()) before the multiply, which then takes four times the bytes;
// else one.
template <class V, class F>
constexpr size_t kFold =
    V::kQuads &&F::kMul <= 127 &&
            255 * (F::kMul + 1ULL) < 0x8000 && F::kMul * 1ULL * F::kMul < 0x8000
        ? 4
        : 1;

// Bytes 4j .. 4j + 3 as c0 * m^3 + c1 * m^2 + c2 * m + c3 in lane j: pairs
// in 16 bits, then pairs of pairs in 32 (kFold gives the m that fit, so
// func4's only).
template <class V, u_int32_t m>
HAMHASH_SINGLE_INLINE typename V::Reg quads(const u_int8_t *p) {
  const typename V::Reg x = V::loadu32(reinterpret_cast<const u_int32_t *>(p));
  return V::madd16(V::template pairs<m>(x), V::splat(m * m | 1U << 16));
}

template <class V, class F>
HAMHASH_SINGLE_INLINE typename V::Reg lane_bytes(const u_int8_t *p) {
  if constexpr (kFold<V, F> == 4) {
    return quads<V, F::kMul>(p);
  } else {
    return V::widen(p);
  }
}

// A key of at least kBlocks * kWidth lanes' bytes, in rounds of that many.
// Out of line: gcc keeps its sums on a stack frame that the shorter keys
// would set up too.
template <class V, class F, size_t kBlocks>
HAMHASH_SINGLE_NOINLINE u_int32_t rounds(const u_int8_t *k, u_int32_t len) {
  constexpr size_t kWidth = V::kWidth;
  constexpr size_t kFour = kFold<V, F>;
  constexpr size_t kLanes = kBlocks * kWidth;
  constexpr size_t kBytes = kLanes * kFour;
  constexpr u_int32_t m = F::kMul;
  // What a lane's unit of kFour bytes is worth a place further on.
  constexpr u_int32_t unit = kFour == 4 ? m * m * m * m : m;
  constexpr const Round<unit, kLanes> &c = kRound<unit, kLanes>;
  using Reg = typename V::Reg;
  // The bytes before a whole number of units, as steps.
  u_int32_t first = 0;
  for (const u_int8_t *const start = k + len % kFour; k != start; k++, len--) {
    first = first * m + *k;
  }
  const Reg step = V::splat(hamhash_rec::kPowers<unit>[kLanes]);
  // The first round starts the sums; each later one waits on them for one
  // multiply and one add.
  Reg acc[kBlocks];
  for (size_t r = 0; r < kBlocks; r++) {
    acc[r] = lane_bytes<V, F>(k + r * kWidth * kFour);
  }
  const u_int8_t *const last = k + (len - kBytes);
  for (k += kBytes; k <= last; k += kBytes) {
    for (size_t r = 0; r < kBlocks; r++) {
      acc[r] = V::add(V::mul(acc[r], step), lane_bytes<V, F>(k + r * kWidth * kFour));
    }
  }
  // The sums move on by the rest's units through their weights, which do
  // not wait for them: a sum's chain ends with one multiply and the adds.
  const size_t rest = len % kBytes / kFour;
  const Reg rest_step = V::splat(hamhash_rec::kPowers<unit>[rest]);
  for (size_t r = 0; r < kBlocks; r++) {
    const Reg weight = V::loadu32(c.weight + r * kWidth);
    const Reg tail = V::and_(lane_bytes<V, F>(last + r * kWidth * kFour),
                             V::loadu32(c.keep + rest + r * kWidth));
    acc[r] = V::add(V::mul(acc[r], V::mul(weight, rest_step)), V::mul(tail, weight));
  }
  const u_int32_t h = V::sum(total<V, kBlocks>(acc));
  if constexpr (kFour != 1) {
    return h + first * hamhash_rec::power<m>(len);
  }
  return h;
}

// A key of more than 64 bytes in rounds of kBlocks blocks, or of half as
// many, and so on, where a round of those is longer than the key.
template <class V, class F, size_t kBlocks>
HAMHASH_SINGLE_INLINE u_int32_t fitting_rounds(const u_int8_t *k, u_int32_t len) {
  constexpr size_t kBytes = kBlocks * V::kWidth * kFold<V, F>;
  if constexpr (kBytes > 64) {
    if (len < kBytes) {
      return fitting_rounds<V, F, kBlocks / 2>(k, len);
    }
  }
  return rounds<V, F, kBlocks>(k, len);
}

// The lanes of halves() of n bytes: V's, or V::Halves<n> where a path
// names others for them.
template <class V, size_t n, class = void>
struct HalvesOf {
  using type = V;
};
template <class V, size_t n>
struct HalvesOf<V, n, std::void_t<typename V::template Halves<n>>> {
  using type = typename V::template Halves<n>;
};

template <class V, class F, size_t n>
HAMHASH_SINGLE_INLINE u_int32_t halves_of(const u_int8_t *k, u_int32_t len) {
  using H = typename HalvesOf<V, n>::type;
  static_assert(n % H::kWidth == 0, "halves() of whole blocks");
  return H::sum(halves<H, F, n / H::kWidth>(k, len));
}

// Keys of hamhash_lib::kShort bytes and more (shorter ones never get here):
// up to 32 and up to 64 bytes as halves() of 16 and 32, longer ones in
// rounds.
template <class V, class F>
u_int32_t kernel(const void *key, u_int32_t len) {
  static_assert(hamhash_lib::kShort == 16, "halves() of 16 bytes");
  static_assert(V::kWidth * kFold<V, F> <= 64, "rounds() of one block from 65 bytes");
  const auto *k = static_cast<const u_int8_t *>(key);
  // On one-lane paths (plain integers), keys of under 31 bytes as two
  // short keys, value(a) * m^|b| + value(b): fewer steps than halves()'
  // 32 multiplies (16 bytes in a page: 0.48-0.69x __ham_funcN's speed
  // before, 0.86-1.55x so).
  if constexpr (V::kWidth == 1) {
    if (len < 2 * hamhash_lib::kShort - 1) {
      const u_int32_t a = len / 2;
      const u_int32_t shift = hamhash_rec::kPowers<F::kMul>[len - a];
      return F::short_key(k, a) * shift + F::short_key(k + a, len - a);
    }
  }
  u_int32_t h;
  if (len <= 32) {
    h = halves_of<V, F, 16>(k, len);
  } else if (len <= 64) {
    h = halves_of<V, F, 32>(k, len);
  } else {
    h = fitting_rounds<V, F, V::kBlocks>(k, len);
  }
  if constexpr (F::kAdd != 0) {
    return h + F::kAdd * sums<F::kMul>(len);
  }
  return h;
}

template <class V>
constexpr hamhash_lib::Single singles() {
  return {{kernel<V, hamhash_rec::Func2>, kernel<V, hamhash_rec::Func3>,
           kernel<V, hamhash_rec::Func4>}};
}

}  // namespace
}  // namespace hamhash_single

#endif
