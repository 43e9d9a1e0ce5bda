// SPDX-License-Identifier: BSD-2-Clause
// stats: how the four functions spread a list of keys over a table.
#ifndef HAMHASH_TOOL_STATS_H
#define HAMHASH_TOOL_STATS_H

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "functions.h"

namespace hamhash_cli {

struct Spread {
  const char *name;
  std::uint64_t distinct = 0;
  std::uint64_t collisions = 0;    // keys minus distinct values
  double expected_collisions = 0;  // for a uniform 32-bit hash
  std::uint64_t empty_buckets = 0;
  std::uint64_t max_load = 0;
  double chi2_per_df = 0;  // of the bucket loads; about 1 is good
  double ns_per_key = 0;
  std::vector<std::uint64_t> loads;  // keys per bucket
};

class Stats {
 public:
  // Takes the memory for the bucket loads at once (std::bad_alloc when
  // there is too little), before any key is read.
  explicit Stats(std::uint32_t buckets);

  // Hashes a batch of keys with each function, the functions in parallel,
  // timing each by the processor time of its own hashing.  False, with
  // nothing added, when there is no memory for their values.
  bool Add(const std::vector<std::string_view> &keys);

  std::uint64_t keys() const { return keys_; }
  std::uint32_t buckets() const { return buckets_; }

  // The figures per function, in the order func2 to func5.
  std::vector<Spread> Finish();

 private:
  struct Free {
    void operator()(void *p) const { std::free(p); }
  };

  std::uint32_t buckets_;
  std::uint64_t keys_ = 0;
  // Each function's values, grown with realloc: a large block then moves by
  // remapping its pages, with no copy and no zero fill, and each page is
  // first touched by the thread that hashes into it.
  std::unique_ptr<std::uint32_t[], Free> values_[kNumFunctions];
  std::size_t capacity_ = 0;  // values that each block holds
  double ns_[kNumFunctions] = {};
  Keys batch_;
  std::vector<Spread> spread_;
};

// The aligned table followed by a text histogram of bucket loads.
std::string FormatTable(std::uint64_t keys, std::uint32_t buckets, const std::vector<Spread> &s);

// One JSON object with the same figures.
std::string FormatJson(std::uint64_t keys, std::uint32_t buckets, const std::vector<Spread> &s);

}  // namespace hamhash_cli

#endif
