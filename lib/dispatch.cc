// SPDX-License-Identifier: BSD-2-Clause
// The choice of path, once per process, and how hamhash_many knows the four
// functions when a program hands it one.
#include "dispatch.h"

#include <cstdlib>
#include <cstring>


namespace hamhash_lib {

std::atomic<const Path *> chosen{nullptr};

namespace {

const Path kPaths[] = {
#if defined(HAMHASH_MANY_X86)
#if defined(HAMHASH_MANY_WIDE)
    {"avx512", &kSingleAvx512, &hamhash_batch::kAvx2},
    {"avx2", &kSingleAvx2, &hamhash_batch::kAvx2},
#endif
    {"sse41", &kSingleSse41, &hamhash_batch::kSse2},
    {"sse2", &kSingleSse2, &hamhash_batch::kSse2},
#endif
#if defined(HAMHASH_MANY_NEON)
    {"neon", &kSingleNeon, &hamhash_batch::kNeon},
#endif
    {"portable", &kSinglePortable, &hamhash_batch::kPortable},
};

// NOLINTBEGIN(readability-implicit-bool-conversion): inside the builtins
bool runs(const Path &p) {
#if defined(HAMHASH_MANY_X86)
  if (std::strcmp(p.name, "avx512") == 0) {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl");
  }
  if (std::strcmp(p.name, "avx2") == 0) {
    return __builtin_cpu_supports("avx2");
  }
  if (std::strcmp(p.name, "sse41") == 0) {
    return __builtin_cpu_supports("sse4.1");
  }
#endif
  static_cast<void>(p);
  return true;
}
// NOLINTEND(readability-implicit-bool-conversion)

}  // namespace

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
    if (forced != nullptr && std::strcmp(forced, p.name) == 0 && runs(p)) {
      return &p;
    }
  }
  for (const Path &p : kPaths) {
    if (runs(p)) {
      return &p;
    }
  }
  return &kPaths[sizeof kPaths / sizeof kPaths[0] - 1];
}

int recognise(ham_hash_fn fn) {
  if (fn == nullptr) {
    return -1;
  }
  for (int f = 0; f < 4; f++) {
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
