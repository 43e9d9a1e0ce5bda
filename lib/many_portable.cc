// SPDX-License-Identifier: BSD-2-Clause
// The batch kernel in plain C++, which runs everywhere.
#include "many_kernel.h"
#include "ops_portable.h"

namespace hamhash_batch {
namespace {

// Eight lanes.
struct Portable : hamhash_ops::Lanes<8> {
  static constexpr size_t kKeys = kWidth;  // keys side by side, one a lane
  using Row = Block;

  HAMHASH_BATCH_INLINE static Row head(const u_int8_t *k, u_int32_t len) {
    return right_aligned(k, len);
  }
  HAMHASH_BATCH_INLINE static Row tail(const u_int8_t *end, u_int32_t len) {
    return tail_block(end, len);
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
};

}  // namespace

const Kernels kPortable = kernels<Portable>();

}  // namespace hamhash_batch
