// SPDX-License-Identifier: BSD-2-Clause
#include "stats.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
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
#include <new>
#include <thread>
#include <utility>

#include "input.h"
#ifdef HAMHASH_TOOL_XXH32
#include "xxh32.h"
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

// A value's group is named by its low kGroupBits bits, the bits a table
// addresses by, so that a group's values fall in few buckets, counted in
// cache.  Values are put in their groups as they are hashed: 256 groups
// write to as many cache lines, which stay in a core's first cache (with
// 1024, putting took 3 times as long as with 512; 256 were quicker on the
// whole than 512, Zen 5).  At the end a group, in cache, is sorted
// into subgroups by its next kSubBits bits; a subgroup's other bits index
// a map of bytes small enough for the first cache too, which finds its
// distinct values.
constexpr int kGroupBits = 8;
constexpr std::size_t kGroups = std::size_t{1} << kGroupBits;
constexpr int kSubBits = 9;
constexpr std::size_t kSubs = std::size_t{1} << kSubBits;
constexpr int kSeenShift = kGroupBits + kSubBits;  // the bits past those
constexpr std::size_t kSeen = std::size_t{1} << (32 - kSeenShift);

// The processor time the calling thread has used.
double ThreadNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Runs body(c) for each column c below count: each but the first in a
// thread of its own when parallel and there is more than one processor to
// run them (on one, threads would only cost their start), and in the
// calling thread whatever no thread could be started for.  body must not
// throw.
template <typename Body>
void ForEachColumn(int count, bool parallel, const Body &body) {
  static const bool alone = Cores() <= 1;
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

// A column's working memory at the end, taken before the columns run so
// that no thread throws, and its bucket loads, counted as buckets by load.
class Tally {
 public:
  // For keys keys; local: the room that a group's loads are counted in.
  Tally(std::uint64_t keys, std::size_t local) : local(local, 0), dense_(kDense, 0) {
    big_.reserve(static_cast<std::size_t>(keys / kDense + 1));
  }

  void Add(std::uint64_t load) {
    if (load < kDense)
      dense_[static_cast<std::size_t>(load)]++;
    else
      big_.push_back(load);  // no more than keys / kDense buckets hold as many
  }

  // The buckets by load, as Spread holds them.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ByLoad() {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (std::size_t load = 0; load < kDense; load++)
      if (dense_[load] != 0) out.emplace_back(load, dense_[load]);
    std::sort(big_.begin(), big_.end());
    for (std::size_t i = 0; i < big_.size(); i++)
      if (i == 0 || big_[i] != big_[i - 1])
        out.emplace_back(big_[i], 1);
      else
        out.back().second++;
    return out;
  }

  std::vector<std::uint64_t> local;  // keys per bucket of a group, or of a small table

 private:
  static constexpr std::size_t kDense = 1024;
  std::vector<std::uint64_t> dense_;  // buckets holding each load below kDense
  std::vector<std::uint64_t> big_;    // the others' loads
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

// A column's values, each put in its group as soon as it is hashed, while
// it is in cache: no pass over all the values to count the groups, and no
// room to sort them into.  A group's values keep only the bits past the
// group's, in 3 bytes: a quarter fewer fresh pages, each a page fault
// (about 2 us on a VM, 45 MB in 24 ms).  A group is a chain of chunks,
// each aligned on its size and starting with a link to the one before, cut
// from large blocks: a value costs one store, and a chunk's end is seen in
// the place the next value would take.
class Stats::Groups {
 public:
  Groups() = default;
  ~Groups() {
    for (Block b : blocks_) munmap(b.p, b.bytes);
  }
  Groups(const Groups &) = delete;
  Groups &operator=(const Groups &) = delete;

  // Room for n more values, so that Put cannot fail: false where there is
  // no memory for it, with nothing changed.  The room past the current
  // block is a spare one, taken up once the current one is used.
  bool Reserve(std::size_t n) {
    const std::size_t need = (n / kHeld + 1 + kGroups) * kChunk;
    if (static_cast<std::size_t>(end_ - next_) + spare_ >= need) return true;
    // Each block half as large as those before it together, from 2 MiB
    // up to 64 MiB, so that few are taken; or where that is too much
    // (ulimit -v), just enough.  In small pages, as the kernel gives them:
    // asked for huge pages, a VM that hands freed memory back to its host
    // took 2.5-3.5 ms a MiB to back them again on a run after a pause,
    // which made such a run of 3,000,000 keys 1.65x as slow, for about
    // 20% gained on runs back to back.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t grown = std::max(need, std::min(std::max(taken_ / 2, kMin), kMin << 5));
    Block b{nullptr, (grown + page - 1) & ~(page - 1)};
    if (b.bytes < need) return false;
    b.p = Map(b.bytes);
    if (b.p == nullptr) {
      b.bytes = (need + page - 1) & ~(page - 1);
      b.p = Map(b.bytes);
      if (b.p == nullptr) return false;
    }
    if (spare_ != 0) {  // unused: replaced by the larger one
      taken_ -= spare_;
      munmap(blocks_.back().p, blocks_.back().bytes);
      blocks_.back() = b;
    } else {
      try {
        blocks_.push_back(b);
      } catch (const std::bad_alloc &) {
        munmap(b.p, b.bytes);
        return false;
      }
    }
    spare_ = b.bytes;
    taken_ += b.bytes;
    return true;
  }

  void Put(std::uint32_t h) {
    const std::size_t g = h & (kGroups - 1);
    char *&at = at_[g];
    // At a chunk's end (kFull into it) or before the group's first
    // (nullptr, 0): a new one.  No value's place is at either, and one
    // unsigned compare finds both.
    if (Offset(at) - 1 >= kFull - 1) at = Chain(g);
    // Four bytes stored, the first three kept: the fourth is the next
    // value's place, or the byte past the chunk's last value.
    const std::uint32_t rest = h >> kGroupBits;
    const std::uint32_t word = kLittle ? rest : rest << 8;
    std::memcpy(at, &word, sizeof word);
    at += kBytes;
  }

  // A held value's bits past its group's, from the 3 bytes at p (and the
  // byte after them, which is in the chunk too).
  static std::uint32_t Rest(const unsigned char *p) {
    std::uint32_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return kLittle ? word & 0xffffff : word >> 8;
  }
  static constexpr std::size_t kBytes = 3;  // a held value's

  std::size_t Size(std::size_t g) const {
    return chunks_[g] == 0 ? 0 : (chunks_[g] - 1) * kHeld + Count(at_[g]);
  }

  // each(values, count) on each chunk of group g, the last first: count
  // values of kBytes bytes, read by Rest.
  template <typename Each>
  void ForEach(std::size_t g, const Each &each) const {
    if (chunks_[g] == 0) return;
    const char *chunk = Start(at_[g]);
    for (std::size_t n = Count(at_[g]); chunk != nullptr; n = kHeld) {
      // The next chunk on its way while this one is read: where it is
      // cannot be guessed from the reads before.
      const char *next = nullptr;
      std::memcpy(&next, chunk, sizeof next);
      if (next != nullptr)
        for (std::size_t line = 0; line < kChunk; line += 64) __builtin_prefetch(next + line);
      each(Values(chunk), n);
      chunk = next;
    }
  }

 private:
  static constexpr std::size_t kChunk = 1024;  // bytes
  // A chunk's values, each but the last with room for the fourth byte it
  // is stored with, and the place past them: a cursor's offset in its
  // chunk, which no value's place has.
  static constexpr std::size_t kHeld = (kChunk - sizeof(char *) - 1) / kBytes;
  static constexpr std::size_t kFull = sizeof(char *) + kHeld * kBytes;
  static constexpr bool kLittle = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
  static constexpr std::size_t kMin = std::size_t{2} << 20;  // a block's least bytes

  struct Block {
    char *p;
    std::size_t bytes;
  };

  // bytes (a multiple of the page) of fresh memory, or nullptr.
  static char *Map(std::size_t bytes) {
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<char *>(p);
  }

  // A cursor's place in its chunk, the chunk (nullptr before the first),
  // and the values before it there.
  static std::size_t Offset(const char *at) {
    return reinterpret_cast<std::uintptr_t>(at) & (kChunk - 1);
  }
  static const char *Start(const char *at) { return at - Offset(at); }
  static std::size_t Count(const char *at) { return (Offset(at) - sizeof(char *)) / kBytes; }
  static const unsigned char *Values(const char *chunk) {
    return reinterpret_cast<const unsigned char *>(chunk + sizeof(char *));
  }

  // A new chunk for group g, after its last, if any.
  char *Chain(std::size_t g) {
    const char *last = Start(at_[g]);
    chunks_[g]++;
    if (next_ == end_) {
      next_ = blocks_.back().p;
      end_ = next_ + spare_;
      spare_ = 0;
    }
    char *chunk = next_;
    next_ += kChunk;
    std::memcpy(chunk, &last, sizeof last);
    return chunk + sizeof(char *);
  }

  char *at_[kGroups] = {};  // where each group's next value goes
  std::size_t chunks_[kGroups] = {};
  char *next_ = nullptr;  // the chunks not yet handed out
  char *end_ = nullptr;
  std::size_t spare_ = 0;  // bytes in the last block, if none is handed out yet
  std::size_t taken_ = 0;  // bytes in blocks
  std::vector<Block> blocks_;
};

Stats::Stats(std::uint32_t buckets, std::uint32_t fill)
    : buckets_(buckets),
      fill_(fill),
      columns_(kNumFunctions + (fill != 0 && kReferenceName != nullptr)),
      spread_(static_cast<std::size_t>(columns_)) {
  for (int c = 0; c < columns_; c++) {
    groups_[c] = std::make_unique<Groups>();
    if (fill_ == 0) loads_[c].assign(buckets_, 0);
  }
}

Stats::~Stats() = default;

bool Stats::Add(const std::vector<std::string_view> &keys) {
  // The batch's values of each column, read back from cache into their
  // groups.
  try {
    batch_.Set(keys);
    for (int c = 0; c < columns_; c++) hashed_[c].resize(keys.size());
  } catch (const std::bad_alloc &) {
    return false;
  }
  for (int c = 0; c < columns_; c++)
    if (!groups_[c]->Reserve(keys.size())) return false;
  // The columns in parallel, when the batch is large enough (in keys or in
  // bytes) to pay for starting threads.
  std::uint64_t bytes = 0;
  for (std::string_view key : keys) bytes += key.size();
  ForEachColumn(columns_, keys.size() >= 4096 || bytes >= (1 << 20), [&](int c) {
    std::uint32_t *v = hashed_[c].data();
    // The thread's own processor time, whatever else shares the cores.
    const double start = ThreadNs();
    if (c < kNumFunctions) {
      batch_.Hash(kFunctions[c], v);
    } else {
#ifdef HAMHASH_TOOL_XXH32
      Xxh32Many(batch_.data.data(), batch_.lens.data(), v, keys.size());
#endif
    }
    ns_[c] += ThreadNs() - start;
    Groups &groups = *groups_[c];
    // The count in a local: the stores of Put could change keys, as the
    // compiler sees it.
    for (std::size_t i = 0, n = keys.size(); i < n; i++) groups.Put(v[i]);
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
  // With a fill, a table of more buckets than groups has each group's
  // buckets (those of its low bits) counted on their own, in local; a
  // smaller one has each group in one bucket, all counted in local.
  const bool split = fill_ != 0 && table.high >= kGroups;
  const auto local = static_cast<std::size_t>(split        ? (table.high >> kGroupBits) + 1
                                              : fill_ != 0 ? table.buckets
                                                           : 0);
  // A split table addressed by a group's and a subgroup's bits alone has
  // a subgroup in one bucket: its loads are the subgroups' counts.
  const bool by_sub = split && table.high >> kSeenShift == 0;
  // The modulo view's loads: by the subgroups' counts where a power of
  // two of buckets is addressed by a group's and a subgroup's bits alone,
  // else value by value.
  const std::uint32_t mask = buckets_ - 1;
  enum { kNone, kBySub, kEach };
  const int modulo = fill_ != 0                                              ? kNone
                     : (buckets_ & mask) == 0 && buckets_ <= kGroups * kSubs ? kBySub
                                                                             : kEach;
  std::size_t group = 0;
  for (int c = 0; c < columns_; c++)
    for (std::size_t g = 0; g < kGroups; g++) group = std::max(group, groups_[c]->Size(g));
  std::vector<Tally> tallies;
  tallies.reserve(static_cast<std::size_t>(columns_));
  for (int c = 0; c < columns_; c++) tallies.emplace_back(keys_, local);
  // A group's values by subgroup, and a subgroup's values while it is
  // counted: for each column where they run in threads, else one for all.
  const bool parallel = keys_ >= 4096 && Cores() > 1;
  const auto scratch = static_cast<std::size_t>(parallel ? columns_ : 1);
  std::vector<std::vector<std::uint16_t>> rooms(scratch, std::vector<std::uint16_t>(group));
  std::vector<std::vector<std::uint8_t>> maps(scratch, std::vector<std::uint8_t>(kSeen, 0));
  ForEachColumn(columns_, parallel, [&](int c) {
    Spread &s = r.spread[static_cast<std::size_t>(c)];
    Tally &tally = tallies[static_cast<std::size_t>(c)];
    s.reference = c >= kNumFunctions;
    s.name = s.reference ? kReferenceName : kFunctions[c].name;
    const LinearTable t = table;  // in registers, as the stores below cannot change it
    std::uint64_t *const local_loads = tally.local.data();
    const std::size_t own = parallel ? static_cast<std::size_t>(c) : 0;
    std::uint16_t *const room = rooms[own].data();
    std::uint8_t *const seen = maps[own].data();
    std::uint64_t *const loads = loads_[c].data();
    // The loads counted by subgroup, where a subgroup lies in one bucket:
    // the modulo view's, or the group's own buckets of a split table.
    std::uint64_t *const sub_loads = modulo == kBySub ? loads : by_sub ? local_loads : nullptr;
    const auto sub_bucket = [&](std::uint32_t h) {
      return static_cast<std::size_t>(modulo == kBySub ? h & mask : t.Bucket(h) >> kGroupBits);
    };
    std::uint64_t distinct = 0;
    // The map as a column before left it, with its tags: cleared.
    std::memset(seen, 0, kSeen);
    std::uint8_t tag = 0;  // the subgroup's mark in seen
    for (std::size_t g = 0; g < kGroups; g++) {
      // Where each subgroup starts, then (once its values are in) ends.
      std::size_t at[kSubs + 1] = {};
      // The subgroups counted, and each(value) on every value: a loop of
      // its own for each kind of count, with nothing in it to test.
      const auto count = [&](const auto &each) {
        groups_[c]->ForEach(g, [&](const unsigned char *v, std::size_t n) {
          for (std::size_t i = 0; i < n; i++, v += Groups::kBytes) {
            const std::uint32_t rest = Groups::Rest(v);
            at[(rest & (kSubs - 1)) + 1]++;
            each(rest << kGroupBits | static_cast<std::uint32_t>(g));
          }
        });
      };
      // Loads counted here, where values of one bucket seldom come
      // together, so that a count seldom waits for the last.
      if (split && !by_sub)
        count([&](std::uint32_t h) {
          local_loads[static_cast<std::size_t>(t.Bucket(h) >> kGroupBits)]++;
        });
      else if (modulo == kEach)
        count([&](std::uint32_t h) { loads[h % buckets_]++; });
      else
        count([](std::uint32_t) {});
      // Where a subgroup lies in one bucket, its count is that bucket's.
      if (sub_loads != nullptr)
        for (std::size_t i = 0; i < kSubs; i++)
          sub_loads[sub_bucket(static_cast<std::uint32_t>(g | i << kGroupBits))] += at[i + 1];
      for (std::size_t i = 0; i < kSubs; i++) at[i + 1] += at[i];
      const std::size_t held = at[kSubs];
      // A subgroup's values by the bits past its own, which index the map.
      groups_[c]->ForEach(g, [&](const unsigned char *v, std::size_t count) {
        for (std::size_t i = 0; i < count; i++, v += Groups::kBytes) {
          const std::uint32_t rest = Groups::Rest(v);
          room[at[rest & (kSubs - 1)]++] = static_cast<std::uint16_t>(rest >> kSubBits);
        }
      });
      for (std::size_t i = 0, from = 0; i < kSubs; from = at[i++]) {
        // A value is new where the map does not hold this subgroup's tag
        // yet: one pass, and the map cleared only once its tags run out.
        // Bytes, not bits: no update waits for the one before, as a bit's
        // would for its word.
        if (tag == 0xff) {
          std::memset(seen, 0, kSeen);
          tag = 0;
        }
        tag++;
        for (std::size_t k = from; k < at[i]; k++) {
          std::uint8_t &mark = seen[room[k]];
          distinct += mark != tag;
          mark = tag;
        }
      }
      if (split) {
        // The group's buckets: those of its low bits that the table has.
        for (std::size_t j = 0; j < local; j++) {
          if ((g | j << kGroupBits) < table.buckets) tally.Add(tally.local[j]);
          tally.local[j] = 0;
        }
      } else if (fill_ != 0) {
        tally.local[static_cast<std::size_t>(table.Bucket(static_cast<std::uint32_t>(g)))] += held;
      }
    }
    s.distinct = distinct;
    // The modulo view's buckets, or a small table's: its chi-square in the
    // buckets' order, as ever.
    double chi2 = 0;
    if (!split)
      for (std::uint64_t load : fill_ != 0 ? tally.local : loads_[c]) {
        tally.Add(load);
        chi2 += (static_cast<double>(load) - mean) * (static_cast<double>(load) - mean);
      }
    // Linear hashing's buckets are not all equally likely: no chi-square.
    s.chi2_per_df = keys_ == 0 || fill_ != 0 ? NAN : chi2 / mean / (buckets_ - 1);
    s.collisions = keys_ - s.distinct;
    s.expected_collisions = expected;
    s.ideal_overflow = ideal;
    s.ns_per_key = keys_ == 0 ? NAN : ns_[c] / n;
  });
  for (std::size_t c = 0; c < r.spread.size(); c++) {
    Spread &s = r.spread[c];
    s.by_load = tallies[c].ByLoad();
    for (auto [load, buckets] : s.by_load) {
      s.empty_buckets += load == 0 ? buckets : 0;
      s.overflow += load > fill_ ? (load - fill_) * buckets : 0;
    }
    s.max_load = s.by_load.back().first;
  }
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
  const std::uint64_t lo = s.by_load.front().first;
  const std::uint64_t hi = s.max_load;
  const std::uint64_t span = hi - lo + 1;
  const std::uint64_t width = (span + 11) / 12;
  const auto rows = static_cast<std::size_t>((span + width - 1) / width);
  std::vector<std::uint64_t> count(rows, 0);
  for (auto [load, buckets] : s.by_load)
    count[static_cast<std::size_t>((load - lo) / width)] += buckets;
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
    for (auto [load, buckets] : s.by_load)
      count[static_cast<std::size_t>(load) / per_bar] += buckets;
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
