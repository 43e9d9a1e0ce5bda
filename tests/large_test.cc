// SPDX-License-Identifier: BSD-2-Clause
// The longest key, 2^32 - 1 bytes, for the two functions whose loop count
// is computed from len, and hamhash3 to 5, whose rounds are: a count that wrapped would run far past the key
// into the page with no access after it.  Leading zero bytes leave both at
// 0, so each must equal its value of the short tail alone.  The C++ front
// takes this longest key too: its length check refuses only longer ones.
// The incremental calls take a piece longer than that.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <hamhash.hpp>

#include "reference.h"

namespace {

TEST(LargeKey, LongestKeyEqualsItsTail) {
  if (sizeof(void *) < 8) GTEST_SKIP() << "needs a 64-bit address space";
  const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  const std::uint64_t len = 0xffffffffULL;
  const std::uint64_t span = (len + page - 1) / page * page;  // key pages
  // Untouched read-only anonymous pages all map the zero page: no RAM.
  void *map =
      mmap(nullptr, span + page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  unsigned char *end = static_cast<unsigned char *>(map) + span;
  ASSERT_EQ(mprotect(end, page, PROT_NONE), 0);
  ASSERT_EQ(mprotect(end - page, page, PROT_READ | PROT_WRITE), 0);
  const char tail[] = "tail!";
  std::memcpy(end - 5, tail, 5);
  const unsigned char *key = end - len;

  const unsigned char *t = reinterpret_cast<const unsigned char *>(tail);
  EXPECT_EQ(__ham_func3(key, static_cast<u_int32_t>(len)), ref::func3(t, 5));
  EXPECT_EQ(__ham_func4(key, static_cast<u_int32_t>(len)), ref::func4(t, 5));
  EXPECT_EQ(hamhash::func4(key, static_cast<std::size_t>(len)), ref::func4(t, 5));
  // The blocks' rounds and their last block, on the longest length.
  EXPECT_EQ(hamhash3(key, static_cast<u_int32_t>(len)), ref::func3(t, 5));
  EXPECT_EQ(hamhash4(key, static_cast<u_int32_t>(len)), ref::func4(t, 5));
  EXPECT_EQ(hamhash5(key, static_cast<u_int32_t>(len)), ref::func5(t, 5));
  munmap(map, span + page);
}

// One piece of 2^32 + 4096 bytes: a length cut to 32 bits would hash only
// its first 4096 bytes.  The key starts with bytes other than 0, so the
// running value across the zero pages is not 0, and ends with a tail.
TEST(LargeKey, UpdateTakesAPieceLongerThan4GiB) {
  if (sizeof(void *) < 8) GTEST_SKIP() << "needs a 64-bit address space";
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const auto len = static_cast<std::size_t>(0x100000000ULL + 4096);
  const std::size_t span = (len + page - 1) / page * page;
  void *map =
      mmap(nullptr, span + page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  unsigned char *key = static_cast<unsigned char *>(map) + span - len;
  unsigned char *end = key + len;
  ASSERT_EQ(mprotect(end, page, PROT_NONE), 0);
  ASSERT_EQ(mprotect(map, page, PROT_READ | PROT_WRITE), 0);
  ASSERT_EQ(mprotect(end - page, page, PROT_READ | PROT_WRITE), 0);
  std::memcpy(key, "head", 4);
  std::memcpy(end - 5, "tail!", 5);
  for (const ref::Update &u : ref::kUpdates)
    EXPECT_EQ(u.lib(0, key, len), u.reference(key, len)) << u.name;
  munmap(map, span + page);
}

}  // namespace
