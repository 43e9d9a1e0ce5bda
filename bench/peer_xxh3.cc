// SPDX-License-Identifier: BSD-2-Clause
// XXH3 from Debian's header, inlined and built with one path's instruction
// set (bench/CMakeLists.txt gives the flags and the name): the peer on equal
// terms with that path, where Debian's library is built for SSE2 alone.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "baselines.h"

namespace peer {

u_int32_t HAMHASH_PEER_NAME(const void *key, u_int32_t len) {
  return static_cast<u_int32_t>(XXH3_64bits(key, len));
}

}  // namespace peer
