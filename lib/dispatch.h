// SPDX-License-Identifier: BSD-2-Clause
// Inside the library: the paths, one per instruction set, and the one
// chosen for this process.  A path holds the single-key kernels and the
// batch kernels that run on it.
#ifndef HAMHASH_LIB_DISPATCH_H
#define HAMHASH_LIB_DISPATCH_H

#include <atomic>

#include "many.h"
#include "own.h"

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

// func k's two functions as the library has them: __ham_func and hamhash.
inline constexpr ham_hash_fn kOwnFns[4][2] = {
    {hamhash_own_func2, hamhash_own2},
    {hamhash_own_func3, hamhash_own3},
    {hamhash_own_func4, hamhash_own4},
    {hamhash_own_func5, hamhash_own5},
};

// Which of the four functions fn is (0 for func2 .. 3 for func5), by any
// address the program may have for it (__ham_funcN or hamhashN); -1 for
// any other function.
int recognise(ham_hash_fn fn);

// Which of the four functions fn is, when fn is none of kOwnFns' addresses
// but the program's for one of them (stubs.cc); -1 otherwise.
int stub_of(ham_hash_fn fn);

// The path of this process, fixed when the library is loaded (dispatch.cc).
// Threads that make their first call at once each pick the same path; any
// of their stores may win.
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
