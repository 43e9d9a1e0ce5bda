// SPDX-License-Identifier: BSD-2-Clause
// The choice of path, once per process (from paths.h's table, whose
// predicates only this file compiles), and how hamhash_many knows the four
// functions when a program hands it one.
#define HAMHASH_PATH_TABLE 1
#include "dispatch.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace hamhash_lib {

std::atomic<const Path *> chosen{nullptr};

// The widest path this processor runs.  HAMHASH_PATH (or the older
// HAMHASH_MANY_PATH) forces one that it can run, for testing; a name it
// cannot run, or does not know, leaves the widest.
const Path *pick() {
#if defined(HAMHASH_MANY_X86)
  __builtin_cpu_init();
#endif
  const char *forced = std::getenv("HAMHASH_PATH");
  if (forced == nullptr) {
    forced = std::getenv("HAMHASH_MANY_PATH");
  }
  for (const Path &p : kPaths) {
    if (forced != nullptr && std::strcmp(forced, p.name) == 0 && p.runs()) {
      return &p;
    }
  }
  for (const Path &p : kPaths) {
    if (p.runs()) {
      return &p;
    }
  }
  return &kPaths[std::size(kPaths) - 1];
}

int recognise(ham_hash_fn fn) {
  if (fn == nullptr) {
    return -1;
  }
  for (int f = kFunc2; f < kFuncs; f++) {
    for (const ham_hash_fn own : kOwnFns[f]) {
      if (fn == own) {
        return f;
      }
    }
  }
  return stub_of(fn);
}

namespace {

// The path is fixed when the library is loaded, before main or at dlopen,
// so that no call, however short its key, leaves it to a later one (and to
// a later environment).  A call from a static initializer that runs before
// this one fixes it at that call.
[[maybe_unused]] const Path &kLoaded = path();

}  // namespace

}  // namespace hamhash_lib
