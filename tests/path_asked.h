// SPDX-License-Identifier: BSD-2-Clause
// The fixture of the suites that depend on the path, which CTest runs once
// on each path built here, forced with HAMHASH_PATH.  Where the processor
// (or the build) lacks the path asked for, the library runs another, so the
// test is skipped and says so, instead of passing on a path it did not
// name.  Whether the processor runs a path is the library's to say.
#ifndef HAMHASH_TESTS_PATH_ASKED_H
#define HAMHASH_TESTS_PATH_ASKED_H

#include <gtest/gtest.h>
#include <hamhash.h>

#include <cstdlib>
#include <string>

namespace ref {

// HAMHASH_PATH, or the older HAMHASH_MANY_PATH, where either is set.
inline const char *AskedPath() {
  const char *asked = std::getenv("HAMHASH_PATH");
  return asked != nullptr ? asked : std::getenv("HAMHASH_MANY_PATH");
}

class OnPathAsked : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *asked = AskedPath();
    if (asked != nullptr && hamhash_path() != std::string(asked))
      GTEST_SKIP() << "this processor or build lacks the path " << asked << " (" << hamhash_path()
                   << " runs)";
  }
};

}  // namespace ref

#endif
