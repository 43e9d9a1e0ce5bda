// SPDX-License-Identifier: BSD-2-Clause
// stats --fill's table: every bucket of small tables against linear
// hashing's usual form (a level and a split pointer), and the ideal's
// figures at their edges; stats' distinct values and bucket loads against
// a plain count.
#include "stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifdef HAMHASH_TOOL_XXH32
#include <xxhash.h>
#endif

namespace {

using hamhash_cli::LinearTable;

// The address in a table of `buckets` buckets grown from 1 by splitting
// bucket `split` of round `level`: h mod 2^level, or mod 2^(level+1) for
// the buckets already split.
std::uint64_t SplitPointer(std::uint64_t buckets, std::uint32_t h) {
  int level = 0;
  while ((std::uint64_t{2} << level) <= buckets) level++;
  const std::uint64_t split = buckets - (std::uint64_t{1} << level);
  const std::uint64_t a = h % (std::uint64_t{1} << level);
  return a < split ? h % (std::uint64_t{2} << level) : a;
}

TEST(LinearTable, EveryBucketAsTheSplitPointerPlacesIt) {
  for (std::uint32_t fill : {1U, 2U, 3U, 8U, 100U}) {
    std::vector<std::uint64_t> counts = {0, 1, fill, fill + 1};
    for (std::uint64_t p = 2; p <= 1024; p *= 2)
      for (std::uint64_t n : {p * fill - 1, p * fill, p * fill + 1}) counts.push_back(n);
    for (std::uint64_t n : counts) {
      const LinearTable t(n, fill);
      const std::uint64_t want = std::max<std::uint64_t>(2, (n + fill - 1) / fill);
      ASSERT_EQ(t.buckets, want) << n << " keys, " << fill;
      ASSERT_EQ(t.low, t.high >> 1);
      ASSERT_GE(t.high, t.buckets - 1);
      // Every residue of the mask, four times over, and the top values.
      std::vector<std::uint64_t> hits(t.buckets, 0);
      for (std::uint64_t h = 0; h < 4 * (t.high + 1); h++) {
        const std::uint64_t b = t.Bucket(static_cast<std::uint32_t>(h));
        ASSERT_EQ(b, SplitPointer(t.buckets, static_cast<std::uint32_t>(h))) << n << " " << h;
        hits[b]++;
      }
      for (std::uint32_t h = 0xffffffffU; h > 0xffffff00U; h--)
        ASSERT_EQ(t.Bucket(h), SplitPointer(t.buckets, h));
      // As many buckets of each share as narrow() says.
      const auto narrow =
          static_cast<std::uint64_t>(std::count(hits.begin(), hits.end(), std::uint64_t{4}));
      ASSERT_EQ(narrow, t.narrow()) << n << " keys, " << fill;
      ASSERT_EQ(std::accumulate(hits.begin(), hits.end(), std::uint64_t{0}), 4 * (t.high + 1));
    }
  }
}

TEST(LinearTable, IdealAtItsEdges) {
  // No keys, or no more than one bucket's share: nothing can overflow.
  EXPECT_EQ(hamhash_cli::IdealOverflow(0, 8, LinearTable(0, 8)), 0);
  EXPECT_EQ(hamhash_cli::IdealOverflow(8, 8, LinearTable(8, 8)), 0);
  // One key past the largest share: a chance of 2^-16777217, finite and
  // never below 0.
  const std::uint32_t big = 1U << 24;
  const double tiny = hamhash_cli::IdealOverflow(big + 1, big, LinearTable(big + 1, big));
  EXPECT_TRUE(std::isfinite(tiny));
  EXPECT_GE(tiny, 0);
  // Many keys: within the normal approximation's reach, each bucket's
  // excess about sigma / sqrt(2 pi) at the mean.
  const LinearTable t(1U << 20, 64);  // 16384 buckets, all of one share
  ASSERT_EQ(t.narrow(), t.buckets);
  const double per_bucket = hamhash_cli::IdealOverflow(1U << 20, 64, t) / 16384;
  EXPECT_NEAR(per_bucket, std::sqrt(64 * (1 - 1.0 / 16384)) / std::sqrt(2 * M_PI), 0.2);
  // The expected buckets by load add up to the table.
  const std::vector<double> by_load = hamhash_cli::IdealBuckets(1000, LinearTable(1000, 3), 1000);
  EXPECT_NEAR(std::accumulate(by_load.begin(), by_load.end(), 0.0), 334, 1e-9);
}

struct View {
  std::uint32_t buckets, fill;
};

// Column f's value of key: a function's, or the reference row's, XXH32
// with seed 0 from libxxhash.
std::uint32_t Value(int f, const std::string &key) {
#ifdef HAMHASH_TOOL_XXH32
  if (f == hamhash_cli::kNumFunctions) return XXH32(key.data(), key.size(), 0);
#endif
  return hamhash_cli::Hash(hamhash_cli::kFunctions[f], key);
}

// The first n keys added a batch at a time (batches growing from one key
// when batch is 0), and each row's distinct values and buckets by load
// (the reference row's too, keys shorter and longer than those it hashes
// inline) checked against a sort and a plain count.
void ExpectAsAPlainCount(const std::vector<std::string> &keys, std::size_t n, View view,
                         std::size_t batch) {
  hamhash_cli::Stats stats(view.buckets, view.fill);
  for (std::size_t at = 0, step = batch == 0 ? 1 : batch; at < n;
       at += step, step = batch == 0 ? step * 3 + 1 : batch) {
    const std::vector<std::string_view> part(
        keys.begin() + static_cast<long>(at),
        keys.begin() + static_cast<long>(std::min(n, at + step)));
    ASSERT_TRUE(stats.Add(part));
  }
  const hamhash_cli::Report r = stats.Finish();
  const LinearTable table(n, view.fill == 0 ? 1 : view.fill);
  ASSERT_EQ(r.buckets, view.fill == 0 ? view.buckets : table.buckets);
  for (int f = 0; f < static_cast<int>(r.spread.size()); f++) {
    std::vector<std::uint32_t> values(n);
    std::vector<std::uint64_t> loads(r.buckets, 0);
    for (std::size_t i = 0; i < n; i++) {
      const std::uint32_t h = Value(f, keys[i]);
      values[i] = h;
      loads[view.fill == 0 ? h % view.buckets : table.Bucket(h)]++;
    }
    std::sort(values.begin(), values.end());
    const auto distinct =
        static_cast<std::uint64_t>(std::unique(values.begin(), values.end()) - values.begin());
    std::map<std::uint64_t, std::uint64_t> buckets;  // by load
    for (std::uint64_t load : loads) buckets[load]++;
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> by_load(buckets.begin(),
                                                                       buckets.end());
    const hamhash_cli::Spread &s = r.spread[static_cast<std::size_t>(f)];
    ASSERT_EQ(s.distinct, distinct) << s.name << ", " << n << " keys";
    ASSERT_EQ(s.by_load, by_load) << s.name << ", " << n << " keys";
  }
  for (const hamhash_cli::Spread &s : r.spread) {
    EXPECT_LE(s.distinct, n);
    std::uint64_t buckets = 0, held = 0;
    for (auto [load, count] : s.by_load) {
      buckets += count;
      held += load * count;
    }
    EXPECT_EQ(buckets, r.buckets);
    EXPECT_EQ(held, n);
  }
}

// Keys with repeats (equal values), in batches of several sizes, on both
// views.  One key 1500 times fills a group's chunks many times over and a
// bucket past the loads counted one by one.  The columns share their
// working memory, so one that left it unclean would miscount those after
// it.
TEST(Stats, DistinctAndLoadsAsAPlainCount) {
  std::vector<std::string> keys;
  for (int i = 0; i < 30000; i++) keys.push_back("user:" + std::to_string(i % 23000));
  for (int i = 0; i < 3000; i++) keys.push_back(std::string(static_cast<std::size_t>(i % 40), 'x'));
  keys.insert(keys.end(), 1500, "same");
  for (View view : {View{1024, 0}, View{1000, 0}, View{2, 0}, View{1, 8}, View{1, 64}})
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, keys.size()})
      ExpectAsAPlainCount(keys, n, view, 0);
}

// A group keeps 338 values of 3 bytes a chunk (339 with 4-byte links),
// each stored with a fourth byte past it: keys whose func2 values all fall
// in one group, up to and past a chunk's last place, read back whole (a
// value or a link that the fourth byte overwrote would miscount).
TEST(Stats, OneGroupAcrossItsChunksEnds) {
  std::vector<std::string> keys;
  for (int i = 0; keys.size() < 1100; i++) {
    std::string key = "k" + std::to_string(i);
    if ((hamhash_cli::Hash(hamhash_cli::kFunctions[0], key) & 0xff) == 0x5a) keys.push_back(key);
  }
  for (View view : {View{1024, 0}, View{1, 8}})
    for (std::size_t n : {337, 338, 339, 340, 676, 677, 678, 1014, 1015, 1017, 1100})
      ExpectAsAPlainCount(keys, n, view, 0);
}

// On one processor the columns share the map of values seen, which each
// leaves marked.  k67437677's func2 value is in the last group's
// subgroup 510, the last marked with the tag the next column starts with;
// k2529049's func3 value is in the first subgroup, in the same place of
// the map: it is not seen before.
TEST(Stats, EachColumnStartsWithAMapOfNothingSeen) {
  const std::vector<std::string> keys = {"k67437677", "k2529049"};
  ASSERT_EQ(hamhash_cli::Hash(hamhash_cli::kFunctions[0], keys[0]), 0x4bfffeffU);
  ASSERT_EQ(hamhash_cli::Hash(hamhash_cli::kFunctions[1], keys[1]), 0x4bfe0000U);
  for (View view : {View{1024, 0}, View{1, 8}}) ExpectAsAPlainCount(keys, keys.size(), view, 0);
}

// Enough keys, in the reader's batches, for the groups to take several
// blocks of memory: the chunks of each are found again.  With 8 a bucket
// the table is addressed by a group's and a subgroup's bits (its loads
// from the subgroups' counts); with 4 it has a bit more (counted value by
// value).
TEST(Stats, ManyKeysAsAPlainCount) {
  std::vector<std::string> keys;
  for (int i = 0; i < 700000; i++) keys.push_back("k" + std::to_string(i));
  for (View view : {View{1024, 0}, View{1, 8}, View{1, 4}})
    ExpectAsAPlainCount(keys, keys.size(), view, 65536);
}

}  // namespace
