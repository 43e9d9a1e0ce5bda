// SPDX-License-Identifier: BSD-2-Clause
// The incremental calls: a key cut anywhere, into any number of pieces,
// gives the key's value; an empty piece leaves the running value as it is
// and is not read; no piece is read outside its bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "guarded.h"
#include "path_asked.h"
#include "reference.h"

namespace {

class Update : public ref::OnPathAsked {};

using ref::Pattern;

// Both pieces of every key up to 64 bytes, for every split point: the
// lengths where the functions' loops change shape (Duff's entry at len % 8,
// __ham_func3's switch of form at 32 bytes) fall on either side of a cut.
TEST_F(Update, EverySplitOfShortKeys) {
  const std::vector<unsigned char> key = Pattern(64);
  for (std::size_t len = 0; len <= key.size(); len++)
    for (std::size_t cut = 0; cut <= len; cut++)
      for (const ref::Update &u : ref::kUpdates) {
        const u_int32_t h = u.lib(0, key.data(), cut);
        ASSERT_EQ(u.lib(h, key.data() + cut, len - cut), u.reference(key.data(), len))
            << u.name << " of " << len << " bytes cut at " << cut;
      }
}

// Random keys up to 64 KiB in random pieces: empty ones, a few bytes, and
// long runs, in any mix.
TEST_F(Update, RandomSplitsOfLongKeys) {
  std::mt19937 rng(20261231);
  for (int round = 0; round < 200; round++) {
    std::vector<unsigned char> key(rng() % 65537);
    for (unsigned char &c : key) c = static_cast<unsigned char>(rng());
    std::vector<std::size_t> cuts;  // lengths of the pieces, in order
    for (std::size_t at = 0; at < key.size();) {
      const std::size_t left = key.size() - at;
      std::size_t n = rng() % 2 != 0 ? rng() % 41 : rng() % (left + 1);
      if (n > left) n = left;
      cuts.push_back(n);
      at += n;
    }
    for (const ref::Update &u : ref::kUpdates) {
      u_int32_t h = 0;
      std::size_t at = 0;
      for (const std::size_t n : cuts) {
        h = u.lib(h, key.data() + at, n);
        at += n;
      }
      ASSERT_EQ(h, u.reference(key.data(), key.size()))
          << u.name << " of " << key.size() << " bytes in " << cuts.size() << " pieces, round "
          << round;
    }
  }
}

TEST_F(Update, EmptyPieceReturnsTheRunningValue) {
  for (const u_int32_t h : {0U, 1U, 0x9c39c33dU, 0x80000000U, 0xffffffffU})
    for (const ref::Update &u : ref::kUpdates) EXPECT_EQ(u.lib(h, nullptr, 0), h) << u.name;
}

#if defined(HAMHASH_TEST_GUARD_PAGES)
// Pages with no access on both sides of one page: a key's first piece ends
// at that page's last byte and its second starts at the page's first, so a
// read one byte past the first or one byte before the second faults.  Empty
// pieces point into the pages with no access.
TEST_F(Update, ReadsNoByteOutsideThePieces) {
  const ref::GuardedPage page;
  ASSERT_TRUE(page.ok());
  unsigned char *mid = page.begin();
  unsigned char *end = page.end();
  const std::vector<unsigned char> key = Pattern(64);
  for (std::size_t len = 0; len <= key.size(); len++)
    for (std::size_t cut = 0; cut <= len; cut++) {
      std::memcpy(end - cut, key.data(), cut);
      std::memcpy(mid, key.data() + cut, len - cut);
      for (const ref::Update &u : ref::kUpdates) {
        u_int32_t h = u.lib(0, end - cut, cut);
        h = u.lib(h, end, 0);
        h = u.lib(h, mid - 1, 0);
        h = u.lib(h, mid, len - cut);
        ASSERT_EQ(h, u.reference(key.data(), len))
            << u.name << " of " << len << " bytes cut at " << cut;
      }
    }
}
#endif

}  // namespace
