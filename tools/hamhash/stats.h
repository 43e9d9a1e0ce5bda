// SPDX-License-Identifier: BSD-2-Clause
// stats: how the four functions spread a list of keys over a table.
#ifndef HAMHASH_TOOL_STATS_H
#define HAMHASH_TOOL_STATS_H

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "functions.h"

namespace hamhash_cli {

// Linear hashing's table once it holds `keys` keys at `fill` keys a bucket
// on average: it has grown one bucket at a time, and a value's low bits
// address it under two masks.  Depends on the count of keys only, not on
// their order.
struct LinearTable {
  LinearTable(std::uint64_t keys, std::uint32_t fill);

  std::uint64_t Bucket(std::uint32_t h) const {
    // Past the table, h & low: h & high without its top bit.  No branch,
    // which would guess wrong as often as the values fall there.
    const std::uint64_t b = h & high;
    return b - ((low + 1) & (0 - static_cast<std::uint64_t>(b >= buckets)));
  }

  // Under uniform values, this many buckets (those below the split point
  // and their images above it) each take 1/(high + 1) of them; the rest
  // take twice that.
  std::uint64_t narrow() const { return 2 * (buckets - (low + 1)); }

  std::uint64_t buckets;  // max(2, ceil(keys / fill))
  std::uint64_t high;     // the least 2^k - 1 >= buckets - 1
  std::uint64_t low;      // high >> 1
};

// The expected overflow, the sum over buckets of max(0, load - fill), of
// `keys` uniformly random 32-bit values on the table.
double IdealOverflow(std::uint64_t keys, std::uint32_t fill, const LinearTable &table);

// The expected count of buckets holding each load from 0 to most, for
// those values.
std::vector<double> IdealBuckets(std::uint64_t keys, const LinearTable &table, std::size_t most);

struct Spread {
  const char *name;
  bool reference = false;  // a strong hash shown beside the four, not one of them
  std::uint64_t distinct = 0;
  std::uint64_t collisions = 0;    // keys minus distinct values
  double expected_collisions = 0;  // for a uniform 32-bit hash
  std::uint64_t empty_buckets = 0;
  std::uint64_t max_load = 0;
  double chi2_per_df = 0;      // of the bucket loads; about 1 is good
  std::uint64_t overflow = 0;  // with a fill: keys past their bucket's share
  double ideal_overflow = 0;   // the same for uniform values
  double ns_per_key = 0;
  // The buckets by load: (load, buckets holding that many keys), by load,
  // for each load that some bucket holds.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> by_load;
};

struct Report {
  std::uint64_t keys = 0;
  std::uint64_t buckets = 0;
  std::uint32_t fill = 0;      // 0: the modulo view
  std::vector<Spread> spread;  // func2 to func5, then the reference if any
  std::size_t best = 0;        // with a fill: the verdict's function
};

// The reference row's hash, or nullptr where the command was built without
// it (no libxxhash).
extern const char *const kReferenceName;

class Stats {
 public:
  // Modulo view when fill is 0: a key's bucket is its value modulo buckets,
  // whose loads take their memory at once (std::bad_alloc when there is too
  // little), before any key is read.  With a fill, the table as linear
  // hashing grows it (buckets unused), and the reference row where built in.
  Stats(std::uint32_t buckets, std::uint32_t fill);
  ~Stats();
  Stats(const Stats &) = delete;
  Stats &operator=(const Stats &) = delete;

  // Hashes a batch of keys with each function, the functions in parallel,
  // timing each by the processor time of its own hashing.  False, with
  // nothing added, when there is no memory for their values.
  bool Add(const std::vector<std::string_view> &keys);

  std::uint64_t keys() const { return keys_; }

  // The figures; std::bad_alloc when there is no memory to count them.
  Report Finish();

 private:
  class Groups;  // a column's values, grouped as they come
  static constexpr int kMaxColumns = kNumFunctions + 1;

  std::uint32_t buckets_;
  std::uint32_t fill_;
  int columns_;  // the four, and the reference with a fill
  std::uint64_t keys_ = 0;
  std::unique_ptr<Groups> groups_[kMaxColumns];
  std::vector<std::uint64_t> loads_[kMaxColumns];   // the modulo view's keys per bucket
  std::vector<std::uint32_t> hashed_[kMaxColumns];  // a batch's values
  double ns_[kMaxColumns] = {};
  Keys batch_;
  std::vector<Spread> spread_;
};

// The aligned table followed by a text histogram of bucket loads, and with
// a fill the verdict.
std::string FormatTable(const Report &r);

// One JSON object with the same figures.
std::string FormatJson(const Report &r);

// With a fill: "fewest overflow keys: NAME (R ideal); NAME Rx, ...".
std::string Verdict(const Report &r);

// With a fill: a plain SVG picture, a panel per row, of the buckets by load
// beside the ideal's expectation.
std::string FormatSvg(const Report &r);

// Writes text as the file at path through a temporary file beside it,
// renamed over it once whole: a reader never sees it half written.  Only a
// regular file, or none, is replaced.  False with *error set otherwise.
bool WriteWhole(const std::string &path, const std::string &text, std::string *error);

}  // namespace hamhash_cli

#endif
