// SPDX-License-Identifier: BSD-2-Clause
// hamhash2 .. 5 give the reference's value for every key: every length the
// blocks and their last block can meet, at every alignment, long keys, keys
// of one byte value, and keys flush against pages with no access.  The
// update calls' long pieces take the same kernels.  CTest runs this suite
// once on each path built here, forced with HAMHASH_PATH (path_asked.cc).
#include <gtest/gtest.h>

#include <hamhash.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "guarded.h"
#include "path_asked.h"
#include "reference.h"

namespace {

class Single : public ref::OnPathAsked {};

void ExpectAll(const unsigned char *key, std::size_t len, const char *what) {
  for (const ref::Func &f : ref::kFast)
    ASSERT_EQ(f.lib(key, static_cast<u_int32_t>(len)), f.reference(key, len))
        << f.name << ", " << what << ", length " << len;
}

TEST_F(Single, EmptyKeyMayBeNull) {
  for (const ref::Func &f : ref::kFast) EXPECT_EQ(f.lib(nullptr, 0), 0U) << f.name;
}

// Past two of the longest rounds (AVX-512's for func4, four bytes a lane:
// 512 bytes) and a tail: every way a key's length meets the rounds.
constexpr std::size_t kEveryLength = 1100;

TEST_F(Single, EveryLengthAtEveryAlignment) {
  const std::vector<unsigned char> bytes = ref::Pattern(kEveryLength + 64);
  for (std::size_t len = 0; len <= kEveryLength; len++)
    for (std::size_t at = 0; at < 64; at++) ExpectAll(bytes.data() + at, len, "pattern");
}

// All-0xff bytes carry into every bit of the products; zeros leave only
// func2's addend.
TEST_F(Single, KeysOfOneByteValue) {
  for (const unsigned char c : {0x00, 0xff}) {
    const std::vector<unsigned char> bytes(4096 + kEveryLength, c);
    for (std::size_t len = 0; len <= kEveryLength; len++) ExpectAll(bytes.data(), len, "one value");
    ExpectAll(bytes.data(), bytes.size(), "one value");
  }
}

TEST_F(Single, RandomLengthsToOneMebibyte) {
  std::mt19937 rng(20);
  std::vector<unsigned char> bytes((1U << 20) + 64);
  for (unsigned char &c : bytes) c = static_cast<unsigned char>(rng());
  for (int i = 0; i < 24; i++) {
    const std::size_t len = rng() % (1U << 20) + 1;
    ExpectAll(bytes.data() + rng() % 64, len, "random");
  }
  ExpectAll(bytes.data(), 1U << 20, "random");
}

#if defined(HAMHASH_TEST_GUARD_PAGES)
// Keys that end at the last byte before a page with no access, and keys
// that start at the first byte after one: a read outside the key faults.
TEST_F(Single, ReadsNoByteOutsideTheKey) {
  const ref::GuardedPage page;
  ASSERT_TRUE(page.ok());
  const std::vector<unsigned char> bytes = ref::Pattern(page.size());
  std::memcpy(page.begin(), bytes.data(), page.size());
  for (std::size_t len = 0; len <= kEveryLength; len++) {
    ExpectAll(page.begin(), len, "at the start of the page");
    ExpectAll(page.end() - len, len, "at the end of the page");
  }
  ExpectAll(page.begin(), page.size(), "the whole page");
}
#endif

// A long piece after a running value: h * m^len plus the piece's own value,
// for pieces around the kernels' block sizes.
TEST_F(Single, UpdatesWithLongPieces) {
  const std::vector<unsigned char> bytes = ref::Pattern(3 * 4096);
  const std::size_t pieces[] = {15, 16, 17, 63, 64, 65, 255, 256, 257, 1000, 4096, 3 * 4096 - 7};
  for (const ref::Update &u : ref::kUpdates)
    for (const std::size_t first : {std::size_t{1}, std::size_t{7}})
      for (const std::size_t piece : pieces) {
        const u_int32_t h = u.lib(0, bytes.data(), first);
        ASSERT_EQ(u.lib(h, bytes.data() + first, piece - first + 1),
                  u.reference(bytes.data(), piece + 1))
            << u.name << ", " << first << " then " << piece - first + 1 << " bytes";
      }
}

}  // namespace
