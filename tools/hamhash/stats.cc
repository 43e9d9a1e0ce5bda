// SPDX-License-Identifier: BSD-2-Clause
#include "stats.h"

#include <fcntl.h>
#include <signal.h>
#ifdef __linux__
#include <sched.h>
#endif
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#ifdef HAMHASH_TOOL_XXH32
#include <xxhash.h>
#endif

namespace hamhash_cli {

#ifdef HAMHASH_TOOL_XXH32
const char *const kReferenceName = "xxh32";
#else
const char *const kReferenceName = nullptr;
#endif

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

unsigned long long Ull(std::uint64_t x) { return static_cast<unsigned long long>(x); }

// Asks for huge pages where the kernel leaves that to the program: a large
// block then takes a page fault per 2 MiB rather than per 4 KiB, which
// would cost about as much as hashing into it.  The advice covers the
// block's pages whole, so that a block of its own mapping stays one
// mapping, which realloc can still move by remapping.
void HugePages(void *p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t head = reinterpret_cast<std::uintptr_t>(p) & (page - 1);
  if (bytes >= (std::size_t{2} << 20))
    (void)madvise(static_cast<char *>(p) - head, (head + bytes + page - 1) & ~(page - 1),
                  MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

// A value's group is named by kGroupBits of its bits; a bitmap of its
// other bits, small enough to stay in cache, then finds the distinct
// values of a group.
constexpr int kGroupBits = 10;
constexpr int kMarkBits = 32 - kGroupBits;
constexpr std::size_t kGroups = std::size_t{1} << kGroupBits;
constexpr std::size_t kMarkWords = (std::size_t{1} << kMarkBits) / 64;

// Hands each of v[0..n) to each(value), in order, and returns the number
// of distinct values.  Uses room (n values) and marks (kMarkWords, clear,
// and left clear) when given; without them, sorts v in place, several
// times slower.
template <typename Each>
std::uint64_t Distinct(std::uint32_t *v, std::size_t n, std::uint32_t *room, std::uint64_t *marks,
                       const Each &each) {
  std::uint64_t distinct = 0;
  if (room == nullptr || marks == nullptr) {
    for (std::size_t i = 0; i < n; i++) each(v[i]);
    std::sort(v, v + n);
    for (std::size_t i = 0; i < n; i++) distinct += i == 0 || v[i] != v[i - 1];
    return distinct;
  }
  // One pass to count each group (and hand each value over, while it
  // streams by), one to put each value in its place; the places on the
  // stack, as this runs in threads that must not throw.  Groups by the top
  // bits: by the low bits, which a table addresses by, the values of a
  // group would spread over the whole bitmap.
  std::size_t next[kGroups] = {};
  for (std::size_t i = 0; i < n; i++) {
    next[v[i] >> kMarkBits]++;
    each(v[i]);
  }
  for (std::size_t g = 0, at = 0; g < kGroups; g++) next[g] = std::exchange(at, at + next[g]);
  for (std::size_t i = 0; i < n; i++) room[next[v[i] >> kMarkBits]++] = v[i];
  // Now next[g] is where group g ends.
  constexpr std::uint32_t kMark = (std::uint32_t{1} << kMarkBits) - 1;
  const auto take = [&](std::uint32_t x) {
    std::uint64_t &word = marks[(x & kMark) >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (x & 63);
    distinct += (word & bit) == 0;
    word |= bit;
  };
  for (std::size_t g = 0, from = 0; g < kGroups; from = next[g++]) {
    // Values that came together often share a word of the bitmap, whose
    // updates would wait each for the last: the group's quarters taken in
    // turn.
    const std::uint32_t *a = room + from;
    const std::size_t m = next[g] - from, q = m / 4;
    for (std::size_t i = 0; i < q; i++) {
      take(a[i]);
      take(a[i + q]);
      take(a[i + 2 * q]);
      take(a[i + 3 * q]);
    }
    for (std::size_t i = 4 * q; i < m; i++) take(a[i]);
    for (std::size_t i = from; i < next[g]; i++) marks[(room[i] & kMark) >> 6] = 0;
  }
  return distinct;
}

// The processor time the calling thread has used.
double ThreadNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The processors this process may run on.
unsigned Processors() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::thread::hardware_concurrency();
}

// Runs body(c) for each column c below count: each but the first in a
// thread of its own when parallel and there is more than one processor to
// run them (on one, threads would only cost their start), and in the
// calling thread whatever no thread could be started for.  body must not
// throw.
template <typename Body>
void ForEachColumn(int count, bool parallel, const Body &body) {
  static const bool alone = Processors() <= 1;
  // Room for every column taken first: an allocation that threw once a
  // thread had started would abort the command.
  std::vector<std::thread> threads;
  std::vector<int> here = {0};
  threads.reserve(static_cast<std::size_t>(count));
  here.reserve(static_cast<std::size_t>(count));
  for (int c = 1; c < count; c++) {
    if (parallel && !alone) {
      try {
        threads.emplace_back([&body, c] { body(c); });
        continue;
      } catch (const std::exception &) {  // out of threads or memory: run it below
      }
    }
    here.push_back(c);
  }
  for (int c : here) body(c);
  for (std::thread &t : threads) t.join();
}

// The chance of each load of a bucket that takes each of n values with
// chance p, from load 0 up, one load a step: by the ratio of successive
// terms, in logarithms, so that no term underflows on the way.
class Binomial {
 public:
  Binomial(std::uint64_t n, double p)
      : n_(static_cast<double>(n)),
        step_(std::log(p) - std::log1p(-p)),
        log_(n_ * std::log1p(-p)) {}

  double chance() const { return load_ <= n_ ? std::exp(log_) : 0; }
  double load() const { return load_; }
  void Next() {
    if (load_ < n_) log_ += std::log((n_ - load_) / (load_ + 1)) + step_;
    load_++;
  }

 private:
  double n_, step_, log_;
  double load_ = 0;
};

// E[max(0, X - fill)] for X binomial (n, p): the terms above fill, all
// positive, summed until they no longer count.
double ExpectedExcess(std::uint64_t n, double p, std::uint32_t fill) {
  if (n <= fill) return 0;
  double sum = 0;
  for (Binomial x(n, p); x.load() <= static_cast<double>(n); x.Next()) {
    if (x.load() <= fill) continue;
    const double term = (x.load() - fill) * x.chance();
    sum += term;
    if (x.load() > static_cast<double>(n) * p && term <= sum * 1e-18) break;
  }
  return sum;
}

// Blocks of one size, taken and given back by threads: a block given back
// is taken again before a new one is allocated.  Take gives nullptr where
// there is no memory for one.
class Blocks {
 public:
  // The room to give back `most` blocks is taken here, so that Give, in a
  // thread, cannot throw.
  Blocks(std::size_t most, std::size_t bytes, bool zero) : bytes_(bytes), zero_(zero) {
    free_.reserve(most);
  }
  Blocks(const Blocks &) = delete;
  Blocks &operator=(const Blocks &) = delete;
  ~Blocks() {
    for (void *p : free_) std::free(p);
  }

  // A block, cleared when zero (and one given back must then be clear).
  void *Take() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      if (!free_.empty()) {
        void *p = free_.back();
        free_.pop_back();
        return p;
      }
    }
    void *p = zero_ ? std::calloc(1, bytes_) : std::malloc(bytes_);
    if (p != nullptr) HugePages(p, bytes_);
    return p;
  }

  // p, from Take or of at least the size, or nullptr.
  void Give(void *p) {
    if (p == nullptr) return;
    const std::lock_guard<std::mutex> hold(lock_);
    free_.push_back(p);
  }

 private:
  std::size_t bytes_;
  bool zero_;
  std::mutex lock_;
  std::vector<void *> free_;
};

}  // namespace

LinearTable::LinearTable(std::uint64_t keys, std::uint32_t fill)
    : buckets(std::max<std::uint64_t>(2, keys / fill + (keys % fill != 0))), high(1) {
  while (high < buckets - 1) high = high << 1 | 1;
  low = high >> 1;
}

namespace {

// The table's two kinds of bucket under uniform values: how many there
// are, and each one's chance of a value.  A kind may have none (with a
// chance of 1, which the binomials must not see).
std::vector<std::pair<std::uint64_t, double>> Kinds(const LinearTable &table) {
  const double share = 1 / (static_cast<double>(table.high) + 1);
  const std::uint64_t narrow = table.narrow();
  std::vector<std::pair<std::uint64_t, double>> kinds;
  if (narrow != 0) kinds.emplace_back(narrow, share);
  if (narrow != table.buckets) kinds.emplace_back(table.buckets - narrow, 2 * share);
  return kinds;
}

}  // namespace

double IdealOverflow(std::uint64_t keys, std::uint32_t fill, const LinearTable &table) {
  double sum = 0;
  for (auto [count, p] : Kinds(table))
    sum += static_cast<double>(count) * ExpectedExcess(keys, p, fill);
  return sum;
}

std::vector<double> IdealBuckets(std::uint64_t keys, const LinearTable &table, std::size_t most) {
  std::vector<double> out(most + 1, 0);
  for (auto [count, p] : Kinds(table)) {
    Binomial x(keys, p);
    for (double &buckets : out) {
      buckets += static_cast<double>(count) * x.chance();
      x.Next();
    }
  }
  return out;
}

Stats::Stats(std::uint32_t buckets, std::uint32_t fill)
    : buckets_(buckets),
      fill_(fill),
      columns_(kNumFunctions + (fill != 0 && kReferenceName != nullptr)),
      spread_(static_cast<std::size_t>(columns_)) {
  if (fill_ == 0)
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
      for (int c = 0; c < columns_; c++) {
        auto &v = values_[c];
        void *p = std::realloc(v.get(), want * sizeof(std::uint32_t));
        if (p == nullptr) break;  // v keeps its block
        (void)v.release();        // realloc has moved or kept it: p owns it now
        v.reset(static_cast<std::uint32_t *>(p));
        HugePages(p, want * sizeof(std::uint32_t));
        grown++;
      }
      if (grown == columns_) {
        capacity_ = want;
        break;
      }
    }
    if (keys.size() > capacity_ - base) return false;
  }
  // The columns in parallel, when the batch is large enough (in keys or in
  // bytes) to pay for starting threads.
  std::uint64_t bytes = 0;
  for (std::string_view key : keys) bytes += key.size();
  try {
    batch_.Set(keys);
  } catch (const std::bad_alloc &) {
    return false;
  }
  ForEachColumn(columns_, keys.size() >= 4096 || bytes >= (1 << 20), [&](int c) {
    std::uint32_t *v = values_[c].get() + base;
    // Fresh pages fault when first written: not in the time of the hash.
    std::fill(v, v + keys.size(), 0);
    // The thread's own processor time, whatever else shares the cores.
    const double start = ThreadNs();
    if (c < kNumFunctions) {
      batch_.Hash(kFunctions[c], v);
    } else {
#ifdef HAMHASH_TOOL_XXH32
      for (std::size_t i = 0; i < keys.size(); i++) v[i] = XXH32(batch_.data[i], batch_.lens[i], 0);
#endif
    }
    ns_[c] += ThreadNs() - start;
  });
  keys_ += keys.size();
  return true;
}

Report Stats::Finish() {
  Report r;
  r.keys = keys_;
  r.fill = fill_;
  const LinearTable table(keys_, fill_ == 0 ? 1 : fill_);
  r.buckets = fill_ == 0 ? buckets_ : table.buckets;
  const auto n = static_cast<double>(keys_);
  const double mean = n / static_cast<double>(r.buckets);
  // A uniform hash into m = 2^32 values leaves m (1 - (1 - 1/m)^n) distinct.
  const double m = 4294967296.0;
  const double expected = n + m * std::expm1(n * std::log1p(-1 / m));
  const double ideal = fill_ == 0 ? NAN : IdealOverflow(keys_, fill_, table);
  r.spread = std::move(spread_);
  if (fill_ != 0)
    for (Spread &s : r.spread) s.loads.assign(static_cast<std::size_t>(table.buckets), 0);
  const auto count = static_cast<std::size_t>(keys_);
  // Each column's room for its values grouped, and its bitmap, taken from
  // these and given back: columns that run one after another share them,
  // and a finished column's values become the next one's room, where fresh
  // blocks would cost a page fault per page.
  Blocks rooms(2 * static_cast<std::size_t>(columns_), count * sizeof(std::uint32_t), false);
  Blocks marks(static_cast<std::size_t>(columns_), kMarkWords * sizeof(std::uint64_t), true);
  ForEachColumn(columns_, keys_ >= 4096, [&](int c) {
    Spread &s = r.spread[static_cast<std::size_t>(c)];
    s.reference = c >= kNumFunctions;
    s.name = s.reference ? kReferenceName : kFunctions[c].name;
    auto *room = static_cast<std::uint32_t *>(rooms.Take());
    auto *mark = static_cast<std::uint64_t *>(marks.Take());
    std::uint32_t *v = values_[c].get();
    const std::uint32_t mask = buckets_ - 1;
    if (fill_ != 0) {
      s.distinct = Distinct(v, count, room, mark, [&](std::uint32_t h) {
        s.loads[static_cast<std::size_t>(table.Bucket(h))]++;
      });
    } else if ((buckets_ & mask) == 0) {
      s.distinct = Distinct(v, count, room, mark, [&](std::uint32_t h) { s.loads[h & mask]++; });
    } else {
      s.distinct =
          Distinct(v, count, room, mark, [&](std::uint32_t h) { s.loads[h % buckets_]++; });
    }
    rooms.Give(room);
    rooms.Give(values_[c].release());
    marks.Give(mark);
    s.collisions = keys_ - s.distinct;
    s.expected_collisions = expected;
    double chi2 = 0;
    for (std::uint64_t load : s.loads) {
      s.empty_buckets += load == 0;
      s.max_load = std::max(s.max_load, load);
      s.overflow += load > fill_ ? load - fill_ : 0;
      chi2 += (static_cast<double>(load) - mean) * (static_cast<double>(load) - mean);
    }
    // Linear hashing's buckets are not all equally likely: no chi-square.
    s.chi2_per_df = keys_ == 0 || fill_ != 0 ? NAN : chi2 / mean / (buckets_ - 1);
    s.ideal_overflow = ideal;
    s.ns_per_key = keys_ == 0 ? NAN : ns_[c] / n;
  });
  // The fewest overflow keys, then the least fullest bucket, then the
  // lowest number; the reference takes no part.
  for (std::size_t i = 1; i < kNumFunctions; i++) {
    const Spread &a = r.spread[i];
    const Spread &b = r.spread[r.best];
    if (a.overflow < b.overflow || (a.overflow == b.overflow && a.max_load < b.max_load))
      r.best = i;
  }
  return r;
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
  // Most often a row per load: no division per bucket then.
  if (width == 1)
    for (std::uint64_t load : s.loads) count[static_cast<std::size_t>(load - lo)]++;
  else
    for (std::uint64_t load : s.loads) count[static_cast<std::size_t>((load - lo) / width)]++;
  const std::uint64_t most = *std::max_element(count.begin(), count.end());
  std::vector<std::string> range(rows);
  int range_width = 15;  // or as wide as the widest range
  for (std::size_t r = 0; r < rows; r++) {
    const std::uint64_t from = lo + r * width;
    const std::uint64_t to = std::min(from + width - 1, hi);
    range[r] = from == to ? Printf("%llu", Ull(from)) : Printf("%llu-%llu", Ull(from), Ull(to));
    range_width = std::max(range_width, static_cast<int>(range[r].size()));
  }
  std::string out = Printf("%s: buckets by load\n", s.name);
  for (std::size_t r = 0; r < rows; r++) {
    const auto bar = static_cast<std::size_t>(
        std::llround(40.0 * static_cast<double>(count[r]) / static_cast<double>(most)));
    out += Printf("  %*s | %-40s %llu\n", range_width, range[r].c_str(),
                  std::string(bar, '#').c_str(), Ull(count[r]));
  }
  return out;
}

std::string Number(double x, const char *fmt) { return std::isnan(x) ? "-" : Printf(fmt, x); }

std::string JsonNumber(double x) { return std::isnan(x) ? "null" : Printf("%.6g", x); }

// overflow / ideal, or NaN when no bucket can overflow (the ideal's 0).
double Ratio(const Spread &s) {
  return s.ideal_overflow > 0 ? static_cast<double>(s.overflow) / s.ideal_overflow : NAN;
}

// "1.02x", "3.8x", "120x": two figures at least, no more than needed.
std::string Times(double ratio) {
  return Printf(ratio < 2 ? "%.2fx" : ratio < 100 ? "%.1fx" : "%.0fx", ratio);
}

}  // namespace

std::string Verdict(const Report &r) {
  const Spread &best = r.spread[r.best];
  if (std::isnan(Ratio(best)))
    return Printf("fewest overflow keys: %s (none: %llu keys fit in one bucket's share of %u)",
                  best.name, Ull(r.keys), static_cast<unsigned>(r.fill));
  std::vector<const Spread *> rest;
  for (std::size_t i = 0; i < kNumFunctions; i++)
    if (i != r.best) rest.push_back(&r.spread[i]);
  // The others from the least overflow, as the verdict ranks them.
  std::stable_sort(rest.begin(), rest.end(), [](const Spread *a, const Spread *b) {
    return a->overflow < b->overflow || (a->overflow == b->overflow && a->max_load < b->max_load);
  });
  std::string out =
      Printf("fewest overflow keys: %s (%s ideal)", best.name, Times(Ratio(best)).c_str());
  for (const Spread *s : rest)
    out += Printf("%s %s %s", s == rest.front() ? ";" : ",", s->name, Times(Ratio(*s)).c_str());
  return out;
}

std::string FormatTable(const Report &r) {
  // Each column as wide as its widest figure, and at least as usual.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::size_t> width;
  std::string out;
  if (r.fill == 0) {
    rows = {{"function", "keys", "distinct", "collisions", "expected", "empty", "max load",
             "chi2/df", "ns/key"}};
    for (const Spread &f : r.spread)
      rows.push_back({f.name, std::to_string(r.keys), std::to_string(f.distinct),
                      std::to_string(f.collisions), Printf("%.1f", f.expected_collisions),
                      std::to_string(f.empty_buckets), std::to_string(f.max_load),
                      Number(f.chi2_per_df, "%.3f"), Number(f.ns_per_key, "%.1f")});
    width = {12, 12, 12, 12, 12, 12, 9, 9, 8};
    out = Printf("%llu keys, %llu buckets\n\n", Ull(r.keys), Ull(r.buckets));
  } else {
    rows = {{"function", "keys", "buckets", "empty", "max load", "overflow", "ideal", "x ideal",
             "collisions", "expected", "ns/key"}};
    for (const Spread &f : r.spread)
      rows.push_back({f.reference ? std::string(f.name) + " (ref)" : f.name, std::to_string(r.keys),
                      std::to_string(r.buckets), std::to_string(f.empty_buckets),
                      std::to_string(f.max_load), std::to_string(f.overflow),
                      Printf("%.1f", f.ideal_overflow),
                      std::isnan(Ratio(f)) ? "-" : Times(Ratio(f)), std::to_string(f.collisions),
                      Printf("%.1f", f.expected_collisions), Number(f.ns_per_key, "%.1f")});
    width = {12, 10, 9, 9, 9, 10, 10, 8, 11, 10, 7};
    out = Printf("%llu keys, %u a bucket: %llu buckets as linear hashing grows them\n\n",
                 Ull(r.keys), static_cast<unsigned>(r.fill), Ull(r.buckets));
  }
  for (const auto &row : rows)
    for (std::size_t c = 0; c < row.size(); c++) width[c] = std::max(width[c], row[c].size());
  for (const auto &row : rows) {
    for (std::size_t c = 0; c < row.size(); c++) {
      const std::string pad(width[c] - row[c].size(), ' ');
      out += c == 0 ? row[c] + pad : " " + pad + row[c];  // names left, figures right
    }
    out += "\n";
  }
  if (r.fill != 0) {
    out += "\n" + Verdict(r) + "\n";
    out += kReferenceName != nullptr
               ? "(ref): XXH32 with seed 0, a strong 32-bit hash, for reference\n"
               : "no reference row: this hamhash was built without libxxhash\n";
  }
  for (const Spread &f : r.spread) out += "\n" + Histogram(f);
  return out;
}

std::string FormatJson(const Report &r) {
  std::string out = Printf("{\"keys\": %llu, ", Ull(r.keys));
  if (r.fill != 0)
    out += Printf("\"fill\": %u, \"reference\": %s, ", static_cast<unsigned>(r.fill),
                  kReferenceName != nullptr ? "\"xxh32\"" : "null");
  out += Printf("\"buckets\": %llu, \"functions\": [", Ull(r.buckets));
  for (std::size_t i = 0; i < r.spread.size(); i++) {
    const Spread &f = r.spread[i];
    out += Printf("%s{\"name\": \"%s\", ", i ? ", " : "", f.name);
    if (r.fill != 0)
      out += Printf("\"reference\": %s, \"buckets\": %llu, ", f.reference ? "true" : "false",
                    Ull(r.buckets));
    out += Printf("\"distinct\": %llu, \"collisions\": %llu, ", Ull(f.distinct), Ull(f.collisions));
    out += "\"expected_collisions\": " + JsonNumber(f.expected_collisions);
    out += Printf(", \"empty_buckets\": %llu, \"max_load\": %llu, ", Ull(f.empty_buckets),
                  Ull(f.max_load));
    if (r.fill != 0)
      out += Printf("\"overflow\": %llu, \"ideal_overflow\": %.17g, \"overflow_ratio\": %s, ",
                    Ull(f.overflow), f.ideal_overflow, JsonNumber(Ratio(f)).c_str());
    else
      out += "\"chi2_per_df\": " + JsonNumber(f.chi2_per_df) + ", ";
    out += "\"ns_per_key\": " + JsonNumber(f.ns_per_key) + "}";
  }
  out += "]";
  if (r.fill != 0)
    out += Printf(", \"verdict\": {\"function\": \"%s\", \"line\": \"%s\"}", r.spread[r.best].name,
                  Verdict(r).c_str());
  return out + "}\n";
}

std::string FormatSvg(const Report &r) {
  // The loads drawn: up to the fullest bucket of any row, or the ideal's
  // tail, in at most kBars bars of equal width.  (Loads are at most the
  // keys held in memory: a size_t.)
  constexpr std::size_t kBars = 60;
  const LinearTable table(r.keys, r.fill);
  const double wide_mean = 2 * static_cast<double>(r.keys) / (static_cast<double>(table.high) + 1);
  auto most = static_cast<std::size_t>(wide_mean + 6 * std::sqrt(wide_mean) + 2);
  for (const Spread &s : r.spread) most = std::max(most, static_cast<std::size_t>(s.max_load));
  const std::size_t per_bar = most / kBars + 1;
  const std::size_t bars = most / per_bar + 1;
  const std::vector<double> by_load = IdealBuckets(r.keys, table, most);
  std::vector<double> ideal(bars, 0);
  for (std::size_t load = 0; load <= most; load++) ideal[load / per_bar] += by_load[load];

  constexpr int kPanelW = 480, kPanelH = 270, kLeft = 64, kRight = 16, kTop = 34, kBottom = 46;
  constexpr int kPlotW = kPanelW - kLeft - kRight, kPlotH = kPanelH - kTop - kBottom;
  const int columns = 2;
  const int rows = static_cast<int>((r.spread.size() + columns - 1) / columns);
  const int width = columns * kPanelW, height = rows * kPanelH + 56;
  std::string out = Printf(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
      "font-family=\"sans-serif\" font-size=\"12\">\n"
      "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
      width, height, width, height);
  out +=
      "<text x=\"12\" y=\"22\" font-size=\"15\" font-weight=\"bold\">" + Verdict(r) + "</text>\n";
  out += Printf(
      "<text x=\"12\" y=\"42\">%llu keys, %u a bucket: %llu buckets as linear hashing grows them. "
      "Bars: buckets holding each load; line: the same for uniformly random values.</text>\n",
      Ull(r.keys), static_cast<unsigned>(r.fill), Ull(r.buckets));
  for (std::size_t i = 0; i < r.spread.size(); i++) {
    const Spread &s = r.spread[i];
    std::vector<std::uint64_t> count(bars, 0);
    for (std::uint64_t load : s.loads) count[static_cast<std::size_t>(load) / per_bar]++;
    double top = *std::max_element(ideal.begin(), ideal.end());
    for (std::uint64_t c : count) top = std::max(top, static_cast<double>(c));
    top = std::max(top, 1.0);
    const int x0 = static_cast<int>(i % columns) * kPanelW + kLeft;
    const int y0 = static_cast<int>(i / columns) * kPanelH + 56 + kTop;
    const double bar_w = static_cast<double>(kPlotW) / static_cast<double>(bars);
    const double y_scale = kPlotH / top;
    const std::string title = std::string(s.name) + (s.reference ? " (reference)" : "") + ": " +
                              std::to_string(s.overflow) + " overflow keys, " +
                              (std::isnan(Ratio(s)) ? "none ideally" : Times(Ratio(s)) + " ideal");
    out += Printf("<g class=\"panel\" data-name=\"%s\">\n", s.name);
    out += Printf("<text x=\"%d\" y=\"%d\" font-weight=\"bold\">%s</text>\n", x0, y0 - 12,
                  title.c_str());
    for (std::size_t b = 0; b < bars; b++) {
      const double h = static_cast<double>(count[b]) * y_scale;
      out += Printf(
          "<rect class=\"bar\" data-loads=\"%llu-%llu\" data-buckets=\"%llu\" x=\"%.2f\" "
          "y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"%s\"/>\n",
          Ull(b * per_bar), Ull(std::min(b * per_bar + per_bar - 1, most)), Ull(count[b]),
          x0 + static_cast<double>(b) * bar_w, y0 + kPlotH - h, std::max(bar_w - 1, 0.5), h,
          s.reference ? "#9e9e9e" : "#4878b0");
    }
    out +=
        "<polyline class=\"ideal\" fill=\"none\" stroke=\"#d04020\" stroke-width=\"2\" points=\"";
    for (std::size_t b = 0; b < bars; b++)
      out += Printf("%s%.2f,%.2f", b ? " " : "", x0 + (static_cast<double>(b) + 0.5) * bar_w,
                    y0 + kPlotH - ideal[b] * y_scale);
    out += "\"/>\n";
    // The share: loads past it overflow.
    const double share_x =
        x0 + (static_cast<double>(r.fill) / static_cast<double>(per_bar) + 1) * bar_w;
    if (share_x <= x0 + kPlotW)
      out += Printf(
          "<line x1=\"%.2f\" y1=\"%d\" x2=\"%.2f\" y2=\"%d\" stroke=\"#555\" "
          "stroke-dasharray=\"4 3\"/>\n",
          share_x, y0, share_x, y0 + kPlotH);
    // Axes, their ends labelled, and their names.
    out += Printf("<path d=\"M%d %d V%d H%d\" fill=\"none\" stroke=\"black\"/>\n", x0, y0,
                  y0 + kPlotH, x0 + kPlotW);
    out += Printf("<text x=\"%d\" y=\"%d\" text-anchor=\"end\">%.0f</text>\n", x0 - 4, y0 + 4, top);
    out +=
        Printf("<text x=\"%d\" y=\"%d\" text-anchor=\"end\">0</text>\n", x0 - 4, y0 + kPlotH + 4);
    out += Printf("<text x=\"%d\" y=\"%d\">0</text>\n", x0, y0 + kPlotH + 16);
    out += Printf("<text x=\"%d\" y=\"%d\" text-anchor=\"end\">%llu</text>\n", x0 + kPlotW,
                  y0 + kPlotH + 16, Ull(most));
    out += Printf(
        "<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">load (keys in a bucket; dashed: "
        "the share, %u)</text>\n",
        x0 + kPlotW / 2, y0 + kPlotH + 34, static_cast<unsigned>(r.fill));
    out += Printf(
        "<text transform=\"translate(%d %d) rotate(-90)\" text-anchor=\"middle\">"
        "buckets</text>\n",
        x0 - 40, y0 + kPlotH / 2);
    out += "</g>\n";
  }
  return out + "</svg>\n";
}

namespace {

// The signals whose default action ends the command, as sort(1) lists
// them, and the temporary file they then remove: the plot's, while it is
// written.
constexpr int kEndingSignals[] = {SIGALRM, SIGHUP,  SIGINT,    SIGPIPE, SIGPROF,
                                  SIGQUIT, SIGTERM, SIGVTALRM, SIGXCPU};
std::atomic<const char *> temporary{nullptr};

// Removes the temporary, then ends the command by sig as its default
// action would, so that the status says so (as sort -o does).
void RemoveTemporary(int sig) {
  if (const char *path = temporary.load()) unlink(path);
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

bool WriteWhole(const std::string &path, const std::string &text, std::string *error) {
  // rename would put the file in place of a device, a folder or a link.
  struct stat st {};
  const bool there = lstat(path.c_str(), &st) == 0;
  if (there && !S_ISREG(st.st_mode)) {
    *error = "not a regular file: not replaced";
    return false;
  }
  // Nor in place of a file its owner keeps from writing, as a shell's >
  // would refuse it.
  if (there && access(path.c_str(), W_OK) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  const std::size_t slash = path.rfind('/');
  std::string temp =
      (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + ".hamhash.XXXXXX";
  // The ending signals remove the temporary while it exists; they wait
  // while it is made and renamed, so that it is the one removed.  Only
  // those left to their default action: one ignored (nohup) stays so.
  sigset_t ending, old_mask;
  sigemptyset(&ending);
  for (int sig : kEndingSignals) sigaddset(&ending, sig);
  pthread_sigmask(SIG_BLOCK, &ending, &old_mask);
  struct sigaction remove {
  }, handlers[std::size(kEndingSignals)]{};
  remove.sa_handler = RemoveTemporary;
  for (std::size_t i = 0; i < std::size(kEndingSignals); i++) {
    sigaction(kEndingSignals[i], nullptr, &handlers[i]);
    if (handlers[i].sa_handler == SIG_DFL) sigaction(kEndingSignals[i], &remove, nullptr);
  }
  const int fd = mkstemp(temp.data());
  if (fd >= 0) temporary = temp.c_str();
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  // The handlers as they were, once the temporary is gone or renamed.
  const auto end = [&] {
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    temporary = nullptr;
    for (std::size_t i = 0; i < std::size(kEndingSignals); i++)
      sigaction(kEndingSignals[i], &handlers[i], nullptr);
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  };
  if (fd < 0) {
    *error = std::strerror(errno);
    end();
    return false;
  }
  int failed = 0;  // the first errno
  const auto check = [&failed](bool ok) {
    if (!ok && failed == 0) failed = errno != 0 ? errno : EIO;
  };
  // The mode of the file it replaces, else a new file's usual mode, not
  // mkstemp's 0600.
  const mode_t mask = umask(0);
  umask(mask);
  check(fchmod(fd, there ? st.st_mode & 07777 : 0666 & ~mask) == 0);
  // Past a limit on file size (ulimit -f) a write fails with EFBIG rather
  // than end the command with SIGXFSZ, which would leave the temporary.
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &before);
  for (std::size_t done = 0; failed == 0 && done < text.size();) {
    errno = 0;
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    check(n > 0);
    done += n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  sigaction(SIGXFSZ, &before, nullptr);
  if (failed == 0) check(fsync(fd) == 0);
  check(close(fd) == 0);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  if (failed == 0) check(rename(temp.c_str(), path.c_str()) == 0);
  if (failed != 0) {
    unlink(temp.c_str());  // first: the message's memory may be the last there is
    *error = std::strerror(failed);
  }
  end();
  return failed == 0;
}

}  // namespace hamhash_cli
