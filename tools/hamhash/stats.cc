// SPDX-License-Identifier: BSD-2-Clause
#include "stats.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

namespace hamhash_cli {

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

// The number of distinct values among v[0..n), which it reorders.  In
// place, the values are grouped by their top 9 bits (each swapped straight
// into its group), then each group's other 23 bits are marked in a bitmap
// small enough to stay in cache and unmarked after it: several times faster
// than sorting, and no copy.  Sorted when there is no memory for the bitmap.
std::uint64_t Distinct(std::uint32_t *v, std::size_t n) {
  constexpr int kLow = 23;
  constexpr std::size_t kGroups = std::size_t{1} << (32 - kLow);
  std::unique_ptr<std::uint64_t[]> seen(new (std::nothrow) std::uint64_t[(1U << kLow) / 64]());
  std::uint64_t distinct = 0;
  if (seen == nullptr) {
    std::sort(v, v + n);
    for (std::size_t i = 0; i < n; i++) distinct += i == 0 || v[i] != v[i - 1];
    return distinct;
  }
  std::size_t end[kGroups] = {};   // where each group ends
  std::size_t next[kGroups] = {};  // where its next value goes
  for (std::size_t i = 0; i < n; i++) end[v[i] >> kLow]++;
  for (std::size_t g = 0, at = 0; g < kGroups; g++) next[g] = std::exchange(at, at + end[g]);
  for (std::size_t g = 0; g < kGroups; g++) end[g] += next[g];
  for (std::size_t g = 0; g < kGroups; g++) {
    const std::size_t from = g == 0 ? 0 : end[g - 1];  // where the group starts
    // Each value not yet in place goes to its group, and the one there
    // comes out in its stead, until one belongs here.
    while (next[g] < end[g]) {
      std::uint32_t x = v[next[g]];
      for (std::size_t h = x >> kLow; h != g; h = x >> kLow) std::swap(x, v[next[h]++]);
      v[next[g]++] = x;
    }
    for (std::size_t i = from; i < end[g]; i++) {
      std::uint64_t &word = seen[(v[i] & ((1U << kLow) - 1)) / 64];
      const std::uint64_t bit = std::uint64_t{1} << (v[i] % 64);
      distinct += (word & bit) == 0;
      word |= bit;
    }
    for (std::size_t i = from; i < end[g]; i++) seen[(v[i] & ((1U << kLow) - 1)) / 64] = 0;
  }
  return distinct;
}

// The processor time the calling thread has used.
double ThreadNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

}  // namespace

Stats::Stats(std::uint32_t buckets) : buckets_(buckets), spread_(kNumFunctions) {
  for (Spread &s : spread_) s.loads.assign(buckets_, 0);
}

bool Stats::Add(const std::vector<std::string_view> &keys) {
  const auto base = static_cast<std::size_t>(keys_);  // values_ holds them all
  if (keys.size() > capacity_ - base) {
    // Twice the room, or where that is too much, just enough.
    const std::size_t need = base + keys.size();
    for (std::size_t want : {std::max(2 * capacity_, need), need}) {
      if (want > SIZE_MAX / sizeof(std::uint32_t)) continue;
      int grown = 0;
      for (auto &v : values_) {
        void *p = std::realloc(v.get(), want * sizeof(std::uint32_t));
        if (p == nullptr) break;  // v keeps its block
        (void)v.release();        // realloc has moved or kept it: p owns it now
        v.reset(static_cast<std::uint32_t *>(p));
        grown++;
      }
      if (grown == kNumFunctions) {
        capacity_ = want;
        break;
      }
    }
    if (keys.size() > capacity_ - base) return false;
  }
  // The four columns in parallel, when the batch is large enough (in keys
  // or in bytes) to pay for starting threads.
  std::uint64_t bytes = 0;
  for (std::string_view key : keys) bytes += key.size();
  try {
    batch_.Set(keys);
  } catch (const std::bad_alloc &) {
    return false;
  }
  ForEachChosen(kAllFunctions, keys.size() >= 4096 || bytes >= (1 << 20), [&](int f) {
    std::uint32_t *v = values_[f].get() + base;
    // Fresh pages fault when first written: not in the time of the hash.
    std::fill(v, v + keys.size(), 0);
    // The thread's own processor time, whatever else shares the cores.
    const double start = ThreadNs();
    batch_.Hash(kFunctions[f], v);
    ns_[f] += ThreadNs() - start;
  });
  keys_ += keys.size();
  return true;
}

std::vector<Spread> Stats::Finish() {
  const auto n = static_cast<double>(keys());
  const double mean = n / buckets_;
  // A uniform hash into m = 2^32 values leaves m (1 - (1 - 1/m)^n) distinct.
  const double m = 4294967296.0;
  const double expected = n + m * std::expm1(n * std::log1p(-1 / m));
  std::vector<Spread> out = std::move(spread_);
  ForEachChosen(kAllFunctions, keys() >= 4096, [&](int f) {
    Spread &s = out[static_cast<std::size_t>(f)];
    s.name = kFunctions[f].name;
    std::uint32_t *v = values_[f].get();
    const auto count = static_cast<std::size_t>(keys_);
    // A mask where the count of buckets allows it: a division per key
    // costs more than all the rest of this loop.
    const std::uint32_t mask = buckets_ - 1;
    const bool pow2 = (buckets_ & mask) == 0;
    for (std::size_t i = 0; i < count; i++) s.loads[pow2 ? v[i] & mask : v[i] % buckets_]++;
    s.distinct = Distinct(v, count);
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
    values_[f].reset();
  });
  return out;
}

namespace {

// Buckets counted by load: one row per load when loads are small, else
// twelve equal ranges from the least to the largest load.
std::string Histogram(const Spread &s) {
  const std::uint64_t lo = *std::min_element(s.loads.begin(), s.loads.end());
  const std::uint64_t hi = s.max_load;
  const std::uint64_t span = hi - lo + 1;
  const std::uint64_t width = (span + 11) / 12;
  const auto rows = static_cast<std::size_t>((span + width - 1) / width);
  std::vector<std::uint64_t> count(rows, 0);
  for (std::uint64_t load : s.loads) count[static_cast<std::size_t>((load - lo) / width)]++;
  const std::uint64_t most = *std::max_element(count.begin(), count.end());
  std::vector<std::string> range(rows);
  int range_width = 15;  // or as wide as the widest range
  for (std::size_t r = 0; r < rows; r++) {
    const std::uint64_t from = lo + r * width;
    const std::uint64_t to = std::min(from + width - 1, hi);
    range[r] = from == to ? Printf("%llu", static_cast<unsigned long long>(from))
                          : Printf("%llu-%llu", static_cast<unsigned long long>(from),
                                   static_cast<unsigned long long>(to));
    range_width = std::max(range_width, static_cast<int>(range[r].size()));
  }
  std::string out = Printf("%s: buckets by load\n", s.name);
  for (std::size_t r = 0; r < rows; r++) {
    const auto bar = static_cast<std::size_t>(
        std::llround(40.0 * static_cast<double>(count[r]) / static_cast<double>(most)));
    out += Printf("  %*s | %-40s %llu\n", range_width, range[r].c_str(),
                  std::string(bar, '#').c_str(), static_cast<unsigned long long>(count[r]));
  }
  return out;
}

std::string Number(double x, const char *fmt) { return std::isnan(x) ? "-" : Printf(fmt, x); }

std::string JsonNumber(double x) { return std::isnan(x) ? "null" : Printf("%.6g", x); }

}  // namespace

std::string FormatTable(std::uint64_t keys, std::uint32_t buckets, const std::vector<Spread> &s) {
  // Each column as wide as its widest figure, and at least as usual.
  std::vector<std::vector<std::string>> rows = {{"function", "keys", "distinct", "collisions",
                                                 "expected", "empty", "max load", "chi2/df",
                                                 "ns/key"}};
  for (const Spread &f : s)
    rows.push_back({f.name, std::to_string(keys), std::to_string(f.distinct),
                    std::to_string(f.collisions), Printf("%.1f", f.expected_collisions),
                    std::to_string(f.empty_buckets), std::to_string(f.max_load),
                    Number(f.chi2_per_df, "%.3f"), Number(f.ns_per_key, "%.1f")});
  std::vector<std::size_t> width = {12, 12, 12, 12, 12, 12, 9, 9, 8};
  for (const auto &row : rows)
    for (std::size_t c = 0; c < row.size(); c++) width[c] = std::max(width[c], row[c].size());
  std::string out = Printf("%llu keys, %u buckets\n\n", static_cast<unsigned long long>(keys),
                           static_cast<unsigned>(buckets));
  for (const auto &row : rows) {
    for (std::size_t c = 0; c < row.size(); c++) {
      const std::string pad(width[c] - row[c].size(), ' ');
      out += c == 0 ? row[c] + pad : " " + pad + row[c];  // names left, figures right
    }
    out += "\n";
  }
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

}  // namespace hamhash_cli
