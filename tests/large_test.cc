// SPDX-License-Identifier: BSD-2-Clause
// The longest key, 2^32 - 1 bytes, through all eight entry points (the four
// functions, whose loop count is computed from len, hamhash2 .. 5, whose
// blocks' rounds are, and the update calls, which cut it into pieces): a
// count that wrapped would run far past the key into the page with no
// access after it, or stop short.  The key is the zero page but for bytes
// scattered through it, at its ends, around 2^31 (where the update calls
// cut it) and at odd places between, so that a byte skipped or taken twice
// anywhere changes the value; the expected values step over the zero runs
// between them as affine maps.  The C++ front takes this longest key too:
// its length check refuses only longer ones.  The incremental calls take a
// piece longer than that.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <hamhash.hpp>
#include <iterator>
#include <vector>

#include "reference.h"

namespace {

// x -> mul * x + add, modulo 2^32: what a run of zero bytes does to the
// running value of each function.
struct Affine {
  std::uint32_t mul, add;
};

Affine Then(Affine f, Affine g) { return {g.mul * f.mul, g.mul * f.add + g.add}; }

Affine Power(Affine f, std::uint64_t n) {
  Affine r{1, 0};
  for (; n != 0; n >>= 1, f = Then(f, f))
    if ((n & 1) != 0) r = Then(r, f);
  return r;
}

constexpr Affine kZero[4] = {{1673936089U, 2621031229U}, {65599U, 0}, {33U, 0}, {16777619U, 0}};

std::uint32_t Step(int f, std::uint32_t h, unsigned char c) {
  return f == 3 ? (h * 16777619U) ^ c : kZero[f].mul * h + kZero[f].add + c;
}

// A key of len bytes that ends just before a page with no access: the
// zero page (no RAM) but for runs of 40 bytes at starts, each byte of
// which is not 0.
class SparseKey {
 public:
  SparseKey(std::uint64_t len, std::vector<std::uint64_t> starts) : len_(len) {
    const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    size_ = (len + page - 1) / page * page + page;
    map_ = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map_ == MAP_FAILED) return;
    unsigned char *end = static_cast<unsigned char *>(map_) + size_ - page;
    key_ = end - len;
    ok_ = mprotect(end, page, PROT_NONE) == 0;
    std::sort(starts.begin(), starts.end());
    for (const std::uint64_t start : starts) {
      const auto at = reinterpret_cast<std::uintptr_t>(key_ + start);
      // NOLINTNEXTLINE(performance-no-int-to-ptr): the pages of the run
      void *first = reinterpret_cast<void *>(at / page * page);
      ok_ = ok_ && mprotect(first, (at + 40) / page * page - at / page * page + page,
                            PROT_READ | PROT_WRITE) == 0;
      for (std::uint64_t i = start; ok_ && i < start + 40; i++) {
        key_[i] = static_cast<unsigned char>(i * 131 + 7) | 1U;
        at_.push_back(i);
      }
    }
  }
  ~SparseKey() {
    if (map_ != MAP_FAILED) munmap(map_, size_);
  }
  SparseKey(const SparseKey &) = delete;
  SparseKey &operator=(const SparseKey &) = delete;

  bool ok() const { return ok_; }
  const unsigned char *key() const { return key_; }

  // func2 .. 5 (f 0 .. 3) of the key.
  std::uint32_t want(int f) const {
    std::uint32_t h = 0;
    std::uint64_t done = 0;
    for (const std::uint64_t i : at_) {
      const Affine run = Power(kZero[f], i - done);
      h = Step(f, run.mul * h + run.add, key_[i]);
      done = i + 1;
    }
    const Affine run = Power(kZero[f], len_ - done);
    return run.mul * h + run.add;
  }

 private:
  std::uint64_t len_;
  std::size_t size_ = 0;
  void *map_ = MAP_FAILED;
  unsigned char *key_ = nullptr;
  bool ok_ = false;
  std::vector<std::uint64_t> at_;
};

TEST(LargeKey, LongestKeyThroughEveryEntryPoint) {
  if (sizeof(void *) < 8) GTEST_SKIP() << "needs a 64-bit address space";
  const std::uint64_t len = 0xffffffffULL;
  // At each end, across 2^31, and at odd places.
  const SparseKey k(len, {0, 0x7fffffecULL, 0x0fedcba9ULL, 0x3456789aULL, 0xa5a5a5a5ULL,
                          0xdeadbeefULL, len - 40});
  ASSERT_TRUE(k.ok());
  const auto n = static_cast<u_int32_t>(len);
  for (int f = 0; f < 4; f++) {
    const std::uint32_t want = k.want(f);
    EXPECT_EQ(ref::kFuncs[f].lib(k.key(), n), want) << ref::kFuncs[f].name;
    EXPECT_EQ(ref::kFast[f].lib(k.key(), n), want) << ref::kFast[f].name;
    EXPECT_EQ(ref::kUpdates[f].lib(0, k.key(), len), want) << ref::kUpdates[f].name;
  }
  EXPECT_EQ(hamhash::func4(k.key(), static_cast<std::size_t>(len)), k.want(2));
}

// One piece of 2^32 + 4096 bytes: a length cut to 32 bits would hash only
// its first 4096 bytes.  Bytes other than 0 at its start, so that the
// running value across the zero pages is not 0, and at its end.
TEST(LargeKey, UpdateTakesAPieceLongerThan4GiB) {
  if (sizeof(void *) < 8) GTEST_SKIP() << "needs a 64-bit address space";
  const auto len = static_cast<std::size_t>(0x100000000ULL + 4096);
  const SparseKey k(len, {0, len - 40});
  ASSERT_TRUE(k.ok());
  for (int f = 0; f < 4; f++)
    EXPECT_EQ(ref::kUpdates[f].lib(0, k.key(), len), k.want(f)) << ref::kUpdates[f].name;
}

}  // namespace
