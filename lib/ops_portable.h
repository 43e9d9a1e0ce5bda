// SPDX-License-Identifier: BSD-2-Clause
// The operations on n 32-bit lanes of plain integers, for the portable
// kernels of both families: independent chains for any processor (and
// loops that compilers may vectorise), on any host, big-endian ones
// included.
#ifndef HAMHASH_LIB_OPS_PORTABLE_H
#define HAMHASH_LIB_OPS_PORTABLE_H

#include <cstring>
#include <utility>

#include "recurrence.h"

// The kernels' code is written as calls of these: the compilers would
// otherwise leave some of them calls.
#if defined(__GNUC__)
#define HAMHASH_OPS_INLINE inline __attribute__((always_inline))
#else
#define HAMHASH_OPS_INLINE inline
#endif

namespace hamhash_ops {
namespace {  // NOLINT(cert-dcl59-cpp,google-build-namespaces): internal, as the kernels

template <size_t n>
struct Lanes {
  static constexpr size_t kWidth = n;
  struct Reg {
    u_int32_t v[n];
  };

  template <class Op>
  HAMHASH_OPS_INLINE static Reg map(Reg a, Op op) {
    for (u_int32_t &x : a.v) {
      x = op(x);
    }
    return a;
  }
  template <class Op>
  HAMHASH_OPS_INLINE static Reg zip(Reg a, const Reg &b, Op op) {
    for (size_t i = 0; i < n; i++) {
      a.v[i] = op(a.v[i], b.v[i]);
    }
    return a;
  }

  HAMHASH_OPS_INLINE static Reg splat(u_int32_t x) {
    Reg r;
    for (u_int32_t &v : r.v) {
      v = x;
    }
    return r;
  }
  HAMHASH_OPS_INLINE static Reg loadu32(const u_int32_t *p) {
    Reg r;
    std::memcpy(r.v, p, sizeof r.v);
    return r;
  }
  HAMHASH_OPS_INLINE static Reg load32(const u_int32_t *p) { return loadu32(p); }
  HAMHASH_OPS_INLINE static void storeu(u_int32_t *p, const Reg &a) {
    std::memcpy(p, a.v, sizeof a.v);
  }
  HAMHASH_OPS_INLINE static void store(u_int32_t *p, const Reg &a) { storeu(p, a); }
  // n bytes, one a lane.  widen() and sum() build and take the lanes as a
  // whole: lanes stored and summed one by one in a loop vectorise the
  // single-key kernel differently, and no better.
  HAMHASH_OPS_INLINE static Reg widen(const u_int8_t *p) {
    return widen(p, std::make_index_sequence<n>());
  }
  template <size_t... i>
  HAMHASH_OPS_INLINE static Reg widen(const u_int8_t *p, std::index_sequence<i...> /*lanes*/) {
    return {{p[i]...}};
  }

  HAMHASH_OPS_INLINE static Reg add(Reg a, Reg b) {
    return zip(a, b, [](u_int32_t x, u_int32_t y) { return x + y; });
  }
  HAMHASH_OPS_INLINE static Reg xor_(Reg a, Reg b) {
    return zip(a, b, [](u_int32_t x, u_int32_t y) { return x ^ y; });
  }
  HAMHASH_OPS_INLINE static Reg and_(Reg a, Reg b) {
    return zip(a, b, [](u_int32_t x, u_int32_t y) { return x & y; });
  }
  HAMHASH_OPS_INLINE static Reg mul(Reg a, Reg b) {
    return zip(a, b, [](u_int32_t x, u_int32_t y) { return x * y; });
  }
  HAMHASH_OPS_INLINE static Reg mul(Reg a, u_int32_t m) {
    return map(a, [m](u_int32_t x) { return x * m; });
  }
  template <int s>
  HAMHASH_OPS_INLINE static Reg shl(Reg a) {
    return map(a, [](u_int32_t x) { return x << s; });
  }
  // Byte b of each lane, zeros above it.
  template <int b>
  HAMHASH_OPS_INLINE static Reg byte(Reg a) {
    return map(a, [](u_int32_t x) { return (x >> (8 * b)) & 0xffU; });
  }
  HAMHASH_OPS_INLINE static u_int32_t sum(const Reg &a) {
    return sum(a, std::make_index_sequence<n>());
  }
  template <size_t... i>
  HAMHASH_OPS_INLINE static u_int32_t sum(const Reg &a, std::index_sequence<i...> /*lanes*/) {
    return (... + a.v[i]);
  }
};

}  // namespace
}  // namespace hamhash_ops

#endif
