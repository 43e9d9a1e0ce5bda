// SPDX-License-Identifier: BSD-2-Clause
// hamhash_path names a known path, the one asked for (path_asked.h skips
// the test where another runs).
#include "path_asked.h"

namespace {

const char *const kPaths[] = {"portable", "sse2", "sse41", "avx2", "avx512", "neon"};

class Path : public ref::OnPathAsked {};

TEST_F(Path, IsTheOneAskedFor) {
  const std::string path = hamhash_path();
  bool known = false;
  for (const char *p : kPaths) known = known || path == p;
  EXPECT_TRUE(known) << path;
}

}  // namespace
