// SPDX-License-Identifier: BSD-2-Clause
// func5 in blocks, exactly, on a vector type V of V::kBits bit positions.
//
// With P = h * kMul5, a step is h' = P ^ c = P + d, where c changes only
// P's low byte: d = ((P & 0xff) ^ c) - (P & 0xff), in [-255, 255].  P's low
// byte depends on h's low byte l alone ((l * 0x93) & 0xff), so the low
// bytes run a chain of their own,
//
//   l' = ((l * 0x93) & 0xff) ^ c,
//
// and, since P & 0xff = l' ^ c, d = 2 * (l' & c) - c.  Then n bytes from h
// give h * m^n + sum d_i * m^(n-1-i): a polynomial, as func2 .. func4 are.
//
// The low bytes' chain is solved a bit level at a time.  0x93 is odd, so
// bit k of l * 0x93 is bit k of l xor g_k, where g_k depends on l's bits
// below k only (l + 2l + 16l + 128l: the column's other terms and the carry
// into it).  With those bits known at every position, level k of the chain
// is l_k' = l_k ^ g_k(l) ^ c_k: a prefix xor over the block's positions.
// V holds one bit level of a block, position j at bit j; V::prefix() xors
// each bit with all before it and with a carry from the block before.
//
// Everything here has internal linkage: each file compiles it with its own
// instruction set.
#ifndef HAMHASH_LIB_FUNC5_KERNEL_H
#define HAMHASH_LIB_FUNC5_KERNEL_H

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "func5.h"
#include "recurrence.h"

namespace hamhash_func5 {
namespace {  // NOLINT(cert-dcl59-cpp,google-build-namespaces): see above

#if defined(__GNUC__)
#define HAMHASH_FUNC5_INLINE inline __attribute__((always_inline))
#define HAMHASH_FUNC5_APART __attribute__((noinline))
#else
#define HAMHASH_FUNC5_INLINE inline
#define HAMHASH_FUNC5_APART
#endif

using hamhash_rec::kMul5;

// Bit k of (l & (2^k - 1)) * 0x93: what level k adds to l's own bit k.
constexpr u_int32_t g(u_int32_t l, int k) { return ((l & ((1U << k) - 1U)) * 0x93U) >> k & 1U; }

// Level k of a block: in, the bits c_k of the block's bytes; out, l_k.
// lo holds levels 0 .. k-1, done; c0 + 2 * c1 is the carry into column k
// of l * 0x93 at each position; s[k] is level k's carry from the block
// before (l_k ^ g_k of the position before), and becomes this block's.
template <class V, int k>
HAMHASH_FUNC5_INLINE void level(typename V::Reg *l, typename V::Reg &c0, typename V::Reg &c1,
                                u_int32_t *s) {
  using Reg = typename V::Reg;
  // The column's terms but l_k's own: l_{k-1} (2l), l_{k-4} (16l),
  // l_{k-7} (128l), and the carry's parity.
  Reg t = c0;
  if constexpr (k >= 1) {
    t = V::xor_(t, l[k - 1]);
  }
  if constexpr (k >= 4) {
    t = V::xor_(t, l[k - 4]);
  }
  if constexpr (k >= 7) {
    t = V::xor_(t, l[k - 7]);
  }
  l[k] = V::xor_(V::prefix(V::xor_(l[k], t), s[k]), t);
  if constexpr (k < 7) {
    // The carry out of the column: half of its terms' sum (l_k, l_{k-1},
    // l_{k-4}, c0) plus c1, in two bits (at most 3).
    Reg a = l[k];
    Reg b = V::zero();
    Reg e = V::zero();
    if constexpr (k >= 1) {
      b = l[k - 1];
    }
    if constexpr (k >= 4) {
      e = l[k - 4];
    }
    const Reg column = V::xor_(V::xor_(a, b), e);
    const Reg m1 = V::or_(V::and_(a, b), V::and_(e, V::xor_(a, b)));
    const Reg m2 = V::and_(column, c0);
    c0 = V::xor_(V::xor_(m1, m2), c1);
    c1 = V::or_(V::and_(m1, m2), V::and_(c1, V::xor_(m1, m2)));
  }
}

// n blocks side by side, a level at a time: one block's levels wait on
// each other (a prefix xor, then its carries), n blocks' fill the time,
// and so does after(k), called after level k.
template <class V, size_t n, class After, int... k>
HAMHASH_FUNC5_INLINE void levels(typename V::Reg (*l)[8], u_int32_t *s, After after,
                                 std::integer_sequence<int, k...> /*levels*/) {
  typename V::Reg c0[n];
  typename V::Reg c1[n];
  for (size_t b = 0; b < n; b++) {
    c0[b] = V::zero();
    c1[b] = V::zero();
  }
  const auto each = [&](auto level) {
    for (size_t b = 0; b < n; b++) {
      level(l[b], c0[b], c1[b]);
    }
  };
  ((each([s](typename V::Reg *lb, typename V::Reg &c0b, typename V::Reg &c1b) {
      level<V, k>(lb, c0b, c1b, s);
    }),
    after(k)),
   ...);
}

// A block done (its levels l, its bytes at p): acc takes its sum of
// d_j * m^(kBits-1-j).
template <class V>
HAMHASH_FUNC5_INLINE void sum(typename V::Reg *l, const u_int8_t *p, typename V::Acc &acc) {
  V::scale(acc);
  V::sum(l, p, acc);
}

// n blocks at p into their levels l.
template <class V, size_t n, class After>
HAMHASH_FUNC5_INLINE void group(const u_int8_t *p, typename V::Reg (*l)[8], u_int32_t *s,
                                After after) {
  for (size_t b = 0; b < n; b++) {
    V::planes(p + b * V::kBits, l[b]);
  }
  levels<V, n>(l, s, after, std::make_integer_sequence<int, 8>{});
}

// Whether V's sums of one group of blocks are to run among the levels of
// the next group, whose chains alone leave the processor waiting
// (V::kOverlap).
template <class V, class = void>
struct Overlap : std::false_type {};
template <class V>
struct Overlap<V, std::void_t<decltype(V::kOverlap)>> : std::bool_constant<V::kOverlap> {};

// count / n groups (two or more) of n blocks at p, each group's sums among
// the next one's levels; count and p move on past them.
template <class V, size_t n>
HAMHASH_FUNC5_INLINE void overlapped(const u_int8_t *&p, size_t &count, u_int32_t *s,
                                     typename V::Acc &acc) {
  typename V::Reg l[2][n][8];
  group<V, n>(p, l[0], s, [](int /*k*/) {});
  size_t done = 0;  // the group whose sums are to do
  for (count -= n; count >= n; count -= n, done ^= 1) {
    const u_int8_t *at = p;
    p += n * V::kBits;
    group<V, n>(p, l[done ^ 1], s, [&](int k) {
      if (static_cast<size_t>(k) * n % 8 == 0) {
        const size_t b = static_cast<size_t>(k) * n / 8;
        sum<V>(l[done][b], at + b * V::kBits, acc);
      }
    });
  }
  for (size_t b = 0; b < n; b++) {
    sum<V>(l[done][b], p + b * V::kBits, acc);
  }
  p += n * V::kBits;
}

// count whole blocks at p, n side by side (overlapped if kLong), then
// fewer for the rest.
template <class V, size_t n, bool kLong>
HAMHASH_FUNC5_INLINE void whole_blocks(const u_int8_t *&p, size_t count, u_int32_t *s,
                                       typename V::Acc &acc) {
  if constexpr (kLong) {
    overlapped<V, n>(p, count, s, acc);
  }
  for (; count >= n; count -= n, p += n * V::kBits) {
    typename V::Reg l[n][8];
    group<V, n>(p, l, s, [](int /*k*/) {});
    for (size_t b = 0; b < n; b++) {
      sum<V>(l[b], p + b * V::kBits, acc);
    }
  }
  if constexpr (n > 1) {
    whole_blocks<V, n / 2, false>(p, count, s, acc);
  }
}

// len bytes at p from the running value h.  Whole blocks, then the rest in
// a block of its own padded with zero bytes, whose d is 0: the rest's sum
// is then m^(kBits - rest) times too large, which the inverse of m undoes.
// n blocks side by side; kLong: their groups overlapped.
template <class V, size_t n, bool kLong>
HAMHASH_FUNC5_APART u_int32_t run_as(u_int32_t h, const u_int8_t *p, size_t len) {
  constexpr size_t kBits = V::kBits;
  u_int32_t s[8];
  for (int k = 0; k < 8; k++) {
    s[k] = ((h >> k) & 1U) ^ g(h & 0xffU, k);
  }
  const size_t rest = len % kBits;
  u_int32_t r = h * hamhash_rec::power<kMul5>(len);
  typename V::Acc acc = V::start();
  size_t whole = len / kBits;
  whole_blocks<V, n, kLong>(p, whole, s, acc);
  r += V::total(acc) * hamhash_rec::power<kMul5>(rest);
  if (rest != 0) {
    alignas(64) u_int8_t last[kBits] = {};
    std::memcpy(last, p, rest);
    const u_int8_t *q = last;
    acc = V::start();
    whole_blocks<V, 1, false>(q, 1, s, acc);
    r += V::total(acc) * hamhash_rec::power<hamhash_rec::inverse(kMul5)>(kBits - rest);
  }
  return r;
}

// Overlapped from 16 groups: below that the loop's start and end cost
// what it gains, and apart, as its presence in the code for shorter keys
// made clang's 1.3x slower at 1 KiB.  From 2 groups to 16, twice as many
// blocks side by side fill the time instead (AVX2: 4 KiB 3.9x the chain
// to 4.25x with clang, 3.65x to 4x with gcc; 8 KiB, against the overlapped
// loop, 4.05x to 4.3x and 3.9x to 4x), apart too: in the code for 1 KiB,
// clang's lost 1.3x.
template <class V>
u_int32_t run(u_int32_t h, const u_int8_t *p, size_t len) {
  if constexpr (Overlap<V>::value) {
    if (len >= 16 * V::kSide * V::kBits) {
      return run_as<V, V::kSide, true>(h, p, len);
    }
    if (len >= 2 * V::kSide * V::kBits) {
      return run_as<V, 2 * V::kSide, false>(h, p, len);
    }
  }
  return run_as<V, V::kSide, false>(h, p, len);
}

// The kernel on V from `from` bytes, and alone for a batch's keys from
// `alone`: never below kChainBelow, under which update() takes the chain
// without asking.
template <class V, size_t from>
constexpr Kernel kernel_from(const char *name, u_int32_t alone = ~0U) {
  static_assert(from >= kChainBelow, "update() takes the chain below kChainBelow");
  return {name, run<V>, from, alone};
}

// m^(kBits-1-j) for position j of a block, as the products by 16-bit
// halves want it: w = hi * 2^16 + lo with lo taken as signed, so that hi
// takes lo's top bit.
template <size_t n>
struct Weights {
  std::int16_t lo[n];
  std::int16_t hi[n];
};

// order[i] is the position whose weight entry i holds.
template <size_t n>
constexpr Weights<n> weights(const std::array<u_int16_t, n> &order) {
  std::array<u_int32_t, n> power{};
  u_int32_t x = 1;
  for (size_t j = n; j-- > 0;) {
    power[j] = x;
    x *= kMul5;
  }
  Weights<n> w{};
  for (size_t i = 0; i < n; i++) {
    const u_int32_t lo = power[order[i]] & 0xffffU;
    w.lo[i] =
        static_cast<std::int16_t>(static_cast<std::int32_t>(lo) - (lo >= 0x8000U ? 0x10000 : 0));
    w.hi[i] =
        static_cast<std::int16_t>(static_cast<u_int16_t>((power[order[i]] >> 16) + (lo >> 15)));
  }
  return w;
}

}  // namespace
}  // namespace hamhash_func5

#endif
