// SPDX-License-Identifier: BSD-2-Clause
// Inside the library: the path chosen for this process, and how the batch
// call knows the four functions.
#ifndef HAMHASH_LIB_DISPATCH_H
#define HAMHASH_LIB_DISPATCH_H

#include <atomic>

#include "own.h"
#include "paths.h"

namespace hamhash_lib {

const Path *pick();

extern std::atomic<const Path *> chosen;

// func k's two functions as the library has them: __ham_func and hamhash.
inline constexpr ham_hash_fn kOwnFns[kFuncs][2] = {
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
