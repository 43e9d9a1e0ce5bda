// SPDX-License-Identifier: BSD-2-Clause
// Known answers (known_answers.txt), computed outside this code base, from
// the library and from the tests' reference, which the other suites trust.
// A regression names the key or the length it broke at.
#include "known_answers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "reference.h"

namespace {

TEST(KnownAnswers, Keys) {
  for (const known::Key &k : known::kKeys)
    for (int f = 0; f < 4; f++) {
      const auto *p = reinterpret_cast<const unsigned char *>(k.key.data());
      EXPECT_EQ(ref::kFuncs[f].lib(p, static_cast<u_int32_t>(k.key.size())), k.want[f])
          << ref::kFuncs[f].name << " of a " << k.key.size() << "-byte key";
      EXPECT_EQ(ref::kFuncs[f].reference(p, k.key.size()), k.want[f])
          << "the reference " << ref::kFuncs[f].name << " of a " << k.key.size() << "-byte key";
    }
}

// The LCG buffer of known_answers.txt.
std::vector<unsigned char> GeneratedBuffer(std::size_t n) {
  std::vector<unsigned char> buf(n);
  std::uint32_t x = 1;
  for (unsigned char &b : buf) {
    x = x * 1103515245U + 12345U;
    b = static_cast<unsigned char>(x >> 24);
  }
  return buf;
}

TEST(KnownAnswers, GeneratedBufferPrefixes) {
  const std::vector<unsigned char> buf = GeneratedBuffer(1 << 20);
  for (const known::Prefix &row : known::kPrefixes) {
    ASSERT_LE(row.len, buf.size());
    for (int f = 0; f < 4; f++) {
      EXPECT_EQ(ref::kFuncs[f].lib(buf.data(), row.len), row.want[f])
          << ref::kFuncs[f].name << " at length " << row.len;
      EXPECT_EQ(ref::kFuncs[f].reference(buf.data(), row.len), row.want[f])
          << "the reference " << ref::kFuncs[f].name << " at length " << row.len;
    }
  }
}

}  // namespace
