// SPDX-License-Identifier: BSD-2-Clause
// The batch kernel in plain C++, which runs everywhere.
#include <cstring>

#include "many_kernel.h"

namespace hamhash_batch {
namespace {

// Eight lanes of plain integers: eight independent chains for any processor
// (and loops that compilers may vectorise).
struct Portable {
  static constexpr size_t kKeys = 8;  // keys side by side, one a lane
  using Row = Block;
  struct Reg {
    u_int32_t v[kKeys];
  };

  HAMHASH_BATCH_INLINE static Row head(const u_int8_t *k, u_int32_t len) {
    return right_aligned(k, len);
  }
  HAMHASH_BATCH_INLINE static Row tail(const u_int8_t *end, u_int32_t len) {
    return tail_block(end, len);
  }
  HAMHASH_BATCH_INLINE static void storeu(u_int32_t *p, const Reg &a) {
    std::memcpy(p, a.v, sizeof a.v);
  }
  HAMHASH_BATCH_INLINE static Row load(const u_int8_t *p) { return {le64(p), le64(p + 8)}; }
  HAMHASH_BATCH_INLINE static void transpose(const Row *r, Reg *t) {
    for (size_t i = 0; i < kKeys; i++) {
      t[0].v[i] = static_cast<u_int32_t>(r[i].lo);
      t[1].v[i] = static_cast<u_int32_t>(r[i].lo >> 32);
      t[2].v[i] = static_cast<u_int32_t>(r[i].hi);
      t[3].v[i] = static_cast<u_int32_t>(r[i].hi >> 32);
    }
  }

  template <class Op>
  HAMHASH_BATCH_INLINE static Reg map(Reg a, Op op) {
    for (u_int32_t &x : a.v) {
      x = op(x);
    }
    return a;
  }
  template <class Op>
  HAMHASH_BATCH_INLINE static Reg zip(Reg a, const Reg &b, Op op) {
    for (size_t i = 0; i < kKeys; i++) {
      a.v[i] = op(a.v[i], b.v[i]);
    }
    return a;
  }

  HAMHASH_BATCH_INLINE static Reg splat(u_int32_t x) {
    Reg r;
    for (u_int32_t &v : r.v) {
      v = x;
    }
    return r;
  }
  HAMHASH_BATCH_INLINE static Reg load32(const u_int32_t *p) {
    Reg r;
    std::memcpy(r.v, p, sizeof r.v);
    return r;
  }
  HAMHASH_BATCH_INLINE static void store(u_int32_t *p, const Reg &a) {
    std::memcpy(p, a.v, sizeof a.v);
  }
  HAMHASH_BATCH_INLINE static Reg add(Reg a, Reg b) {
    return zip(a, b, [](u_int32_t x, u_int32_t y) { return x + y; });
  }
  HAMHASH_BATCH_INLINE static Reg xor_(Reg a, Reg b) {
    return zip(a, b, [](u_int32_t x, u_int32_t y) { return x ^ y; });
  }
  HAMHASH_BATCH_INLINE static Reg and_(Reg a, Reg b) {
    return zip(a, b, [](u_int32_t x, u_int32_t y) { return x & y; });
  }
  HAMHASH_BATCH_INLINE static Reg mul(Reg a, u_int32_t m) {
    return map(a, [m](u_int32_t x) { return x * m; });
  }
  template <int s>
  HAMHASH_BATCH_INLINE static Reg shl(Reg a) {
    return map(a, [](u_int32_t x) { return x << s; });
  }
  template <int b>
  HAMHASH_BATCH_INLINE static Reg byte(Reg a) {
    return map(a, [](u_int32_t x) { return (x >> (8 * b)) & 0xffU; });
  }
};

}  // namespace

const Kernels kPortable = kernels<Portable>();

}  // namespace hamhash_batch
