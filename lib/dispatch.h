// SPDX-License-Identifier: BSD-2-Clause
// Inside the library: the paths, one per instruction set, and the one
// chosen for this process.  A path holds the single-key kernels and the
// batch kernels that run on it.
#ifndef HAMHASH_LIB_DISPATCH_H
#define HAMHASH_LIB_DISPATCH_H

#include <atomic>

#include "many.h"

namespace hamhash_lib {

// Keys shorter than this take the plain loop, before any path: on them the
// blocks' set-up costs more than it saves.
constexpr u_int32_t kShort = 16;

using SingleFn = u_int32_t (*)(const void *key, u_int32_t len);

// fn[0] is func2's kernel, fn[2] func4's, for keys of kShort bytes and more.
// func5 cannot be cut into blocks: it is one chain on every path.
struct Single {
  SingleFn fn[3];
};

extern const Single kSinglePortable;
#if defined(HAMHASH_MANY_X86)
extern const Single kSingleSse2;
extern const Single kSingleSse41;
#if defined(HAMHASH_MANY_WIDE)
extern const Single kSingleAvx2;
extern const Single kSingleAvx512;
#endif
#endif
#if defined(HAMHASH_MANY_NEON)
extern const Single kSingleNeon;
#endif

struct Path {
  const char *name;
  const Single *single;
  const hamhash_batch::Kernels *many;
};

const Path *pick();

extern std::atomic<const Path *> chosen;

// Which of the four functions fn is (0 for func2 .. 3 for func5), by any
// address the program may have for it (__ham_funcN or hamhashN); -1 for
// any other function.
int recognise(ham_hash_fn fn);

// The path of this process, chosen at the first call.  Threads that make
// their first call at once each pick the same path; any of their stores may
// win.
inline const Path &path() {
  const Path *p = chosen.load(std::memory_order_acquire);
  if (p == nullptr) {
    p = pick();
    chosen.store(p, std::memory_order_release);
  }
  return *p;
}

}  // namespace hamhash_lib

#endif
