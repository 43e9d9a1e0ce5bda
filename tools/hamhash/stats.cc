#include "stats.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace hamhash {

namespace {

std::string Printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char *fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// The number of distinct values in v; *scratch is room for as many, kept
// from one call to the next.  The values are spread by their top 11 bits
// into *scratch, and the low 21 bits of each part set bits in a map that
// stays in the cache: a fraction of the time a sort takes on the millions of
// values stats sees.
std::uint64_t CountDistinct(const ValueArray &v, std::vector<std::uint32_t> *scratch) {
  scratch->resize(v.size());
  std::vector<std::size_t> start(2049);
  for (std::uint32_t x : v) start[(x >> 21) + 1]++;
  for (std::size_t b = 0; b < 2048; b++) start[b + 1] += start[b];
  std::vector<std::size_t> at(start.begin(), start.end() - 1);
  std::uint32_t *out = scratch->data();
  for (std::uint32_t x : v) out[at[x >> 21]++] = x;

  std::vector<std::uint64_t> seen(1 << 15);  // 2^21 bits
  std::uint64_t distinct = 0;
  for (std::size_t b = 0; b < 2048; b++) {
    const std::uint32_t *part = out + start[b];
    const std::size_t n = start[b + 1] - start[b];
    for (std::size_t i = 0; i < n; i++) {
      std::uint64_t &word = seen[(part[i] & 0x1fffff) >> 6];
      const std::uint64_t bit = std::uint64_t{1} << (part[i] & 63);
      distinct += (word & bit) == 0;
      word |= bit;
    }
    for (std::size_t i = 0; i < n; i++) seen[(part[i] & 0x1fffff) >> 6] = 0;
  }
  return distinct;
}

}  // namespace

std::uint32_t *ValueArray::Grow(std::size_t n) {
  if (n > capacity_ - size_) {
    const std::size_t capacity = std::max(2 * capacity_, size_ + n);
    if (capacity > SIZE_MAX / sizeof *data_) throw std::bad_alloc();
    void *p = std::realloc(data_, capacity * sizeof *data_);
    if (p == nullptr) throw std::bad_alloc();
    data_ = static_cast<std::uint32_t *>(p);
    capacity_ = capacity;
  }
  size_ += n;
  return data_ + size_ - n;
}

void ValueArray::Clear() {
  std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

void Stats::Add(const std::vector<std::string_view> &keys) {
  keys_ += keys.size();
  for (int f = 0; f < kNumFunctions; f++) {
    std::uint32_t *v = values_[f].Grow(keys.size());
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < keys.size(); i++) v[i] = Hash(kFunctions[f], keys[i]);
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    ns_[f] += took.count();
  }
}

std::vector<Spread> Stats::Finish() {
  const auto n = static_cast<double>(keys());
  const double mean = n / buckets_;
  // A uniform hash into m = 2^32 values leaves m (1 - (1 - 1/m)^n) distinct.
  const double m = 4294967296.0;
  const double expected = n + m * std::expm1(n * std::log1p(-1 / m));
  std::vector<Spread> out;
  std::vector<std::uint32_t> scratch;
  const bool power_of_two = (buckets_ & (buckets_ - 1)) == 0;
  for (int f = 0; f < kNumFunctions; f++) {
    Spread s;
    s.name = kFunctions[f].name;
    ValueArray &v = values_[f];
    s.loads.assign(buckets_, 0);
    for (std::uint32_t h : v) s.loads[power_of_two ? h & (buckets_ - 1) : h % buckets_]++;
    s.distinct = CountDistinct(v, &scratch);
    s.collisions = keys() - s.distinct;
    s.expected_collisions = expected;
    double chi2 = 0;
    for (std::uint64_t load : s.loads) {
      s.empty_buckets += load == 0;
      s.max_load = std::max(s.max_load, load);
      chi2 += (static_cast<double>(load) - mean) * (static_cast<double>(load) - mean);
    }
    s.chi2_per_df = keys() == 0 ? NAN : chi2 / mean / (buckets_ - 1);
    s.ns_per_key = keys() == 0 ? NAN : ns_[f] / n;
    out.push_back(std::move(s));
    v.Clear();
  }
  return out;
}

namespace {

// Buckets counted by load: one row per load when there are at most twelve
// loads from the least to the largest, else at most twelve equal ranges
// from the least load, the last one cut at the largest.
std::string Histogram(const Spread &s) {
  const std::uint64_t lo = *std::min_element(s.loads.begin(), s.loads.end());
  const std::uint64_t hi = s.max_load;
  const std::uint64_t span = hi - lo + 1;
  const std::uint64_t width = (span + 11) / 12;
  const auto rows = static_cast<std::size_t>((span + width - 1) / width);
  std::vector<std::uint64_t> count(rows, 0);
  for (std::uint64_t load : s.loads) count[static_cast<std::size_t>((load - lo) / width)]++;
  const std::uint64_t most = *std::max_element(count.begin(), count.end());
  std::string out = Printf("%s: buckets by load\n", s.name);
  for (std::size_t r = 0; r < rows; r++) {
    const std::uint64_t from = lo + r * width;
    const std::uint64_t to = std::min(from + width - 1, hi);
    const std::string range = from == to
                                  ? Printf("%llu", static_cast<unsigned long long>(from))
                                  : Printf("%llu-%llu", static_cast<unsigned long long>(from),
                                           static_cast<unsigned long long>(to));
    const auto bar = static_cast<std::size_t>(
        std::llround(40.0 * static_cast<double>(count[r]) / static_cast<double>(most)));
    out += Printf("  %15s | %-40s %llu\n", range.c_str(), std::string(bar, '#').c_str(),
                  static_cast<unsigned long long>(count[r]));
  }
  return out;
}

std::string Number(double x, const char *fmt) { return std::isnan(x) ? "-" : Printf(fmt, x); }

std::string JsonNumber(double x) { return std::isnan(x) ? "null" : Printf("%.6g", x); }

}  // namespace

std::string FormatTable(std::uint64_t keys, std::uint32_t buckets, const std::vector<Spread> &s) {
  std::string out = Printf("%llu keys, %u buckets\n\n", static_cast<unsigned long long>(keys),
                           static_cast<unsigned>(buckets));
  out += Printf("%-12s %12s %12s %12s %12s %12s %9s %9s %8s\n", "function", "keys", "distinct",
                "collisions", "expected", "empty", "max load", "chi2/df", "ns/key");
  for (const Spread &f : s)
    out +=
        Printf("%-12s %12llu %12llu %12llu %12.1f %12llu %9llu %9s %8s\n", f.name,
               static_cast<unsigned long long>(keys), static_cast<unsigned long long>(f.distinct),
               static_cast<unsigned long long>(f.collisions), f.expected_collisions,
               static_cast<unsigned long long>(f.empty_buckets),
               static_cast<unsigned long long>(f.max_load), Number(f.chi2_per_df, "%.3f").c_str(),
               Number(f.ns_per_key, "%.1f").c_str());
  for (const Spread &f : s) out += "\n" + Histogram(f);
  return out;
}

std::string FormatJson(std::uint64_t keys, std::uint32_t buckets, const std::vector<Spread> &s) {
  std::string out = Printf("{\"keys\": %llu, \"buckets\": %u, \"functions\": [",
                           static_cast<unsigned long long>(keys), static_cast<unsigned>(buckets));
  for (std::size_t i = 0; i < s.size(); i++) {
    const Spread &f = s[i];
    out += Printf("%s{\"name\": \"%s\", \"distinct\": %llu, \"collisions\": %llu, ", i ? ", " : "",
                  f.name, static_cast<unsigned long long>(f.distinct),
                  static_cast<unsigned long long>(f.collisions));
    out += "\"expected_collisions\": " + JsonNumber(f.expected_collisions);
    out += Printf(", \"empty_buckets\": %llu, \"max_load\": %llu, ",
                  static_cast<unsigned long long>(f.empty_buckets),
                  static_cast<unsigned long long>(f.max_load));
    out += "\"chi2_per_df\": " + JsonNumber(f.chi2_per_df) +
           ", \"ns_per_key\": " + JsonNumber(f.ns_per_key) + "}";
  }
  return out + "]}\n";
}

}  // namespace hamhash
