// SPDX-License-Identifier: BSD-2-Clause
// The version the library reports is the header's, and both are the
// project's (HAMHASH_PROJECT_VERSION, given by the build).
#include <gtest/gtest.h>

#include <string>

#include "hamhash.h"

namespace {

TEST(Version, LibraryHeaderAndProjectAgree) {
  ASSERT_NE(hamhash_version(), nullptr);
  EXPECT_STREQ(hamhash_version(), HAMHASH_VERSION_STRING);
  EXPECT_STREQ(HAMHASH_VERSION_STRING, HAMHASH_PROJECT_VERSION);
  EXPECT_EQ(std::to_string(HAMHASH_VERSION_MAJOR) + "." + std::to_string(HAMHASH_VERSION_MINOR) +
                "." + std::to_string(HAMHASH_VERSION_PATCH),
            HAMHASH_VERSION_STRING);
}

// Usable in #if, as the page says.
#if !(HAMHASH_VERSION_MAJOR >= 1)
#error "HAMHASH_VERSION_MAJOR is not an integer constant of at least 1"
#endif

}  // namespace
