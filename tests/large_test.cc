// SPDX-License-Identifier: BSD-2-Clause
// The longest key, 2^32 - 1 bytes, for the two functions whose loop count
// is computed from len: a count that wrapped would run far past the key
// into the page with no access after it.  Leading zero bytes leave both at
// 0, so each must equal its value of the short tail alone.  The C++ front
// takes this longest key too: its length check refuses only longer ones.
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
  munmap(map, span + page);
}

}  // namespace
