// stats: how the four functions spread a list of keys over a table.
#ifndef HAMHASH_TOOL_STATS_H
#define HAMHASH_TOOL_STATS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "functions.h"

namespace hamhash {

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

// Values in one block that grows with realloc, which moves a large block's
// pages rather than copying them: millions of values are gathered without
// copies or first touches of memory that is thrown away.
class ValueArray {
 public:
  ValueArray() = default;
  ValueArray(const ValueArray &) = delete;
  ValueArray &operator=(const ValueArray &) = delete;
  ~ValueArray() { Clear(); }

  // Room for n more values at the end; throws std::bad_alloc.
  std::uint32_t *Grow(std::size_t n);
  void Clear();

  const std::uint32_t *begin() const { return data_; }
  const std::uint32_t *end() const { return data_ + size_; }
  std::size_t size() const { return size_; }

 private:
  std::uint32_t *data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

class Stats {
 public:
  explicit Stats(std::uint32_t buckets) : buckets_(buckets) {}

  // Hashes a batch of keys with each function, timing each function.
  void Add(const std::vector<std::string_view> &keys);

  std::uint64_t keys() const { return keys_; }
  std::uint32_t buckets() const { return buckets_; }

  // The figures per function, in the order func2 to func5.
  std::vector<Spread> Finish();

 private:
  std::uint32_t buckets_;
  std::uint64_t keys_ = 0;
  ValueArray values_[kNumFunctions];
  double ns_[kNumFunctions] = {};
};

// The aligned table followed by a text histogram of bucket loads.
std::string FormatTable(std::uint64_t keys, std::uint32_t buckets, const std::vector<Spread> &s);

// One JSON object with the same figures.
std::string FormatJson(std::uint64_t keys, std::uint32_t buckets, const std::vector<Spread> &s);

}  // namespace hamhash

#endif
