// SPDX-License-Identifier: BSD-2-Clause
// The rules every key hash function keeps: each equals its plain per-byte
// definition at every length and alignment, reads no byte outside the key,
// takes bytes as unsigned and zero bytes as ordinary bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "guarded.h"
#include "reference.h"

namespace {

using ref::Pattern;

TEST(Contract, EqualsReferenceAtEveryLengthAndAlignment) {
  const std::vector<unsigned char> key = Pattern(300);
  std::vector<unsigned char> buf(300 + 16);
  for (std::size_t align = 0; align < 16; align++) {
    std::memcpy(buf.data() + align, key.data(), key.size());
    for (u_int32_t len = 0; len <= 300; len++)
      for (const ref::Func &f : ref::kFuncs)
        ASSERT_EQ(f.lib(buf.data() + align, len), f.reference(key.data(), len))
            << f.name << " at length " << len << ", alignment " << align;
  }
}

TEST(Contract, ZeroLengthNullKeyGivesZero) {
  for (const ref::Func &f : ref::kFuncs) EXPECT_EQ(f.lib(nullptr, 0), 0U) << f.name;
}

#if defined(HAMHASH_TEST_GUARD_PAGES)
// Keys flush against pages with no access on either side: reading one byte
// too many, or one before the key, faults.
TEST(Contract, ReadsNoByteOutsideTheKey) {
  const ref::GuardedPage page;
  ASSERT_TRUE(page.ok());
  const std::vector<unsigned char> key = Pattern(64);
  for (u_int32_t len = 0; len <= 64; len++) {
    for (unsigned char *at : {page.begin(), page.end() - len}) {
      std::memcpy(at, key.data(), len);
      for (const ref::Func &f : ref::kFuncs)
        EXPECT_EQ(f.lib(at, len), f.reference(key.data(), len))
            << f.name << " at length " << len
            << (at == page.begin() ? ", page start" : ", page end");
    }
  }
}
#endif

TEST(Contract, HighBytesCountAsUnsigned) {
  for (unsigned b = 0x80; b <= 0xff; b++) {
    const unsigned char one[1] = {static_cast<unsigned char>(b)};
    EXPECT_EQ(__ham_func2(one, 1), 0x9c39c33dU + b) << "byte " << b;
    EXPECT_EQ(__ham_func3(one, 1), b) << "byte " << b;
    EXPECT_EQ(__ham_func4(one, 1), b) << "byte " << b;
    EXPECT_EQ(__ham_func5(one, 1), b) << "byte " << b;
    // A second byte shows the first was taken as b, not b - 256.
    const unsigned char two[2] = {static_cast<unsigned char>(b), 1};
    for (const ref::Func &f : ref::kFuncs)
      EXPECT_EQ(f.lib(two, 2), f.reference(two, 2)) << f.name << ", byte " << b;
  }
}

TEST(Contract, ZeroBytesAreOrdinary) {
  const unsigned char keys[][4] = {{0, 'a', 'b', 'c'}, {'a', 0, 'b', 'c'}, {'a', 'b', 'c', 0}};
  for (const auto &key : keys)
    for (const ref::Func &f : ref::kFuncs)
      EXPECT_EQ(f.lib(key, 4), f.reference(key, 4))
          << f.name << ", zero at " << (key[0] ? key[1] ? 3 : 1 : 0);
}

TEST(Contract, AllZeroKeys) {
  const std::vector<unsigned char> zeros(300, 0);
  std::vector<u_int32_t> seen;
  for (u_int32_t len = 1; len <= 300; len++) {
    EXPECT_EQ(__ham_func3(zeros.data(), len), 0U) << "length " << len;
    EXPECT_EQ(__ham_func4(zeros.data(), len), 0U) << "length " << len;
    EXPECT_EQ(__ham_func5(zeros.data(), len), 0U) << "length " << len;
    const u_int32_t h = __ham_func2(zeros.data(), len);
    EXPECT_NE(h, 0U) << "length " << len;
    for (u_int32_t earlier : seen) EXPECT_NE(h, earlier) << "length " << len;
    seen.push_back(h);
  }
}

}  // namespace
