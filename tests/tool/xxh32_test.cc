// SPDX-License-Identifier: BSD-2-Clause
// stats --fill's reference row, many keys at a time, against libxxhash's
// XXH32 one key at a time: on each path the processor runs (the others
// skipped, saying so), keys of every length in lanes of mixed lengths,
// batches that end in every lane, and keys that end where their memory
// does.
#include "xxh32.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "guarded.h"

namespace {

using hamhash_cli::Xxh32Path;

struct Batch {
  std::vector<const void *> keys;
  std::vector<u_int32_t> lens;

  void Add(const unsigned char *key, std::size_t len) {
    keys.push_back(key);
    lens.push_back(static_cast<u_int32_t>(len));
  }
};

const char *Name(Xxh32Path path) {
  switch (path) {
    case Xxh32Path::kPlain:
      return "Plain";
    case Xxh32Path::kAvx2:
      return "Avx2";
    case Xxh32Path::kAvx512:
      return "Avx512";
  }
  return "Unknown";
}

class Xxh32 : public ::testing::TestWithParam<Xxh32Path> {
 protected:
  void SetUp() override {
    if (!hamhash_cli::Xxh32Runs(GetParam()))
      GTEST_SKIP() << "this build or processor lacks the path " << Name(GetParam());
  }

  // The path's values of the batch's first n keys are the library's, and
  // nothing past them is written.
  static void ExpectAsTheLibrary(const Batch &b, std::size_t n) {
    const std::uint32_t kUnwritten = 0x5eed5eedU;
    std::vector<std::uint32_t> values(n + 16, kUnwritten);
    hamhash_cli::Xxh32ManyOn(GetParam(), b.keys.data(), b.lens.data(), values.data(), n);
    for (std::size_t i = 0; i < n; i++)
      ASSERT_EQ(values[i], XXH32(b.keys[i], b.lens[i], 0))
          << "key " << i << " of " << n << ", " << b.lens[i] << " bytes";
    for (std::size_t i = n; i < values.size(); i++) ASSERT_EQ(values[i], kUnwritten) << i;
  }
};

// Every length 0-64 at eight alignments: in order (lanes of one length, then
// the next), and strided across the lengths, so that each lane takes a
// different number of words and tail bytes from the next.
TEST_P(Xxh32, EveryLengthAtEachAlignment) {
  const std::vector<unsigned char> bytes = ref::Pattern(4096);
  Batch in_order, mixed;
  for (std::size_t align = 0; align < 8; align++)
    for (std::size_t len = 0; len <= 64; len++) in_order.Add(bytes.data() + 64 + align, len);
  for (std::size_t i = 0; i < in_order.keys.size(); i++) {
    const std::size_t j = i * 37 % in_order.keys.size();  // 37 is prime to 8 x 65
    mixed.Add(static_cast<const unsigned char *>(in_order.keys[j]) + 3 * j % 256, in_order.lens[j]);
  }
  ExpectAsTheLibrary(in_order, in_order.keys.size());
  ExpectAsTheLibrary(mixed, mixed.keys.size());
}

// Batches of every size up to two of the widest lane loop's turns and one
// more, of mixed lengths, short and long: each tail of the loop, and long
// keys in every lane.
TEST_P(Xxh32, EveryBatchSize) {
  const std::vector<unsigned char> bytes = ref::Pattern(4096);
  Batch b;
  for (std::size_t i = 0; i < 33; i++) b.Add(bytes.data() + i * 41, i * 7 % 23);
  for (std::size_t n = 0; n <= b.keys.size(); n++) ExpectAsTheLibrary(b, n);
}

// Keys that end where the memory readable ends, before a page that cannot
// be read, of every length from 0 (whose place is that page's first byte)
// to past the stripe, in every lane: one byte read past a key ends the
// test with SIGSEGV.
TEST_P(Xxh32, KeysEndingAtAnUnreadablePage) {
  const ref::GuardedPage page;
  ASSERT_TRUE(page.ok());
  const std::vector<unsigned char> bytes = ref::Pattern(page.size());
  std::copy(bytes.begin(), bytes.end(), page.begin());
  // Each length in each of the sixteen lanes: 21 lengths in turn, sixteen
  // times over.
  Batch b;
  for (std::size_t i = 0; i < 16 * 21; i++) b.Add(page.end() - i % 21, i % 21);
  ExpectAsTheLibrary(b, b.keys.size());
}

INSTANTIATE_TEST_SUITE_P(Paths, Xxh32,
                         ::testing::Values(Xxh32Path::kPlain, Xxh32Path::kAvx2, Xxh32Path::kAvx512),
                         [](const ::testing::TestParamInfo<Xxh32Path> &info) {
                           return std::string(Name(info.param));
                         });

}  // namespace
