// SPDX-License-Identifier: BSD-2-Clause
// What the library is timed against.  Each baseline lives in its own
// translation unit, built at -O2, so the bench loop calls it through a
// pointer just as it calls the library and nothing is inlined into the loop.
#ifndef HAMHASH_BENCH_BASELINES_H
#define HAMHASH_BENCH_BASELINES_H

#include <hash_ext.h>

namespace baseline {

// The plain per-byte loop in product form, as peer code writes it.
u_int32_t plain2(const void *key, u_int32_t len);
u_int32_t plain3(const void *key, u_int32_t len);
u_int32_t plain4(const void *key, u_int32_t len);
u_int32_t plain5(const void *key, u_int32_t len);

// The eight-step body entered by a switch (Duff's device), one loop test per
// eight bytes, with the step in product form and nothing tuned.
u_int32_t eight3(const void *key, u_int32_t len);
u_int32_t eight4(const void *key, u_int32_t len);

// plain2, eight3, eight4 and plain5 again, from another translation unit:
// the same machine code at another address, a control for placement.
u_int32_t again2(const void *key, u_int32_t len);
u_int32_t again3(const void *key, u_int32_t len);
u_int32_t again4(const void *key, u_int32_t len);
u_int32_t again5(const void *key, u_int32_t len);

}  // namespace baseline

#if defined(HAMHASH_BENCH_XXHASH)
// Debian's xxhash, the fastest peer at hand: its 32-bit hash, and the low 32
// bits of XXH3's 64, with the library's shape.
namespace peer {
u_int32_t xxh32(const void *key, u_int32_t len);
u_int32_t xxh3(const void *key, u_int32_t len);
// XXH3 inlined and built for each path's instruction set (peer_xxh3.cc).
u_int32_t xxh3_portable(const void *key, u_int32_t len);
u_int32_t xxh3_sse2(const void *key, u_int32_t len);
u_int32_t xxh3_avx2(const void *key, u_int32_t len);
u_int32_t xxh3_avx512(const void *key, u_int32_t len);
u_int32_t xxh3_neon(const void *key, u_int32_t len);
}  // namespace peer
#endif

#endif
