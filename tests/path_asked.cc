// SPDX-License-Identifier: BSD-2-Clause
// hamhash_path names a known path, the one asked for where that is one
// (path_asked.h skips the others); a name the library does not know
// leaves its best path.
#include "path_asked.h"

namespace {

class Path : public ref::OnPathAsked {};

TEST_F(Path, IsTheOneAskedFor) {
  const std::string path = hamhash_path();
  EXPECT_TRUE(ref::KnownPath(path)) << path;
  const char *asked = ref::AskedPath();
  if (asked != nullptr && ref::KnownPath(asked)) EXPECT_EQ(path, asked);
}

}  // namespace
