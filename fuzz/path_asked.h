// SPDX-License-Identifier: BSD-2-Clause
// For the targets that CTest runs once on each path, forced with
// HAMHASH_PATH: where the processor lacks the path asked for, the library
// runs another, so the run stops at once and says so (CTest counts it as
// skipped) instead of fuzzing a path it did not name.  Include it in one
// file of the target.
#ifndef HAMHASH_FUZZ_PATH_ASKED_H
#define HAMHASH_FUZZ_PATH_ASKED_H

#include <hamhash.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const char *asked = std::getenv("HAMHASH_PATH");
  if (asked != nullptr && std::strcmp(asked, hamhash_path()) != 0) {
    std::printf("this processor lacks the path %s (%s runs): skipped\n", asked, hamhash_path());
    std::exit(0);
  }
  return 0;
}

#endif
