// SPDX-License-Identifier: BSD-2-Clause
#include <xxhash.h>

#include "baselines.h"

namespace peer {

// The seed is fixed at 0 and XXH3_64bits takes none, so equal keys hash alike every run.
u_int32_t xxh32(const void *key, u_int32_t len) { return XXH32(key, len, 0); }
u_int32_t xxh3(const void *key, u_int32_t len) {
  return static_cast<u_int32_t>(XXH3_64bits(key, len));
}

}  // namespace peer
