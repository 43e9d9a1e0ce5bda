// SPDX-License-Identifier: BSD-2-Clause
// Each function against its baselines (baselines.h) on sets of keys like
// real ones, in two modes:
//   bulk/SET/F    independent keys, each value counted into a bucket table,
//                 as a table load or a rehash does
//   probe/SET/F   the next key is chosen by the value before, as in a chain
//                 of table probes, so calls cannot overlap
// Each benchmark times every variant of F side by side and reports each
// one's time per pass over the set as a counter: lib, plain, eight (for
// __ham_func3 and __ham_func4), and again (the baseline of that function
// once more at another address, a control for placement), and in bulk
// many (hamhash_many over the set, in batches of the set's size).
//   update/SET/F  bulk's pass, the update call (hamhash.h) against F, each
//                 key taken as one piece of a longer key: on its own
//                 (update), and chained, the running value carried from
//                 key to key as from piece to piece (chain)
// Key sets: bin4, bin8, bin16 and bin4096 (random binary keys of that many
// bytes; bin4096 has four, bin4096x16 sixteen), mixed (random binary keys of
// 1 to 32 bytes), words (3 to 12 random letters; words3 the same, given to
// hamhash_many three at a time), paths (file names under /usr, or made-up
// ones where there are too few), and with --keys FILE the lines of FILE as
// the set "file" ("file2" for a second --keys, and so on).
// The fast calls (hamhash2 .. 5) against __ham_funcN, the plain loop, the
// update call from 0, the batch call with either as fn, and xxhash where it
// is installed (its library, and XXH3 built for the path that runs), in two
// more modes:
//   page/SET/F    the keys packed back to back in one buffer, as on a page
//                 of keys, hashed one after another, each value stored to
//                 its own slot
//   chain/SET/F   the same keys, each read one byte further on when the
//                 value before was odd, so each call waits for the last
// with the short sets above (bin4096x16 for the batch call's long keys),
// user (user:N for N below a million), and key32 .. key1M: one key of 32 B,
// 64 B, 256 B, 1 KiB, 4 KiB, 64 KiB or 1 MiB, hashed over and over.
// bench/ratios.py turns the JSON output into a table of ratios.
// Debian's libbenchmark prints "***WARNING*** Library was built as DEBUG":
// Debian builds that library without NDEBUG.  It is about the benchmark
// library's own loop only; hamhash and this file are built with the build
// type's flags (the JSON's library_flags), and the times that ratios.py
// reads are the counters taken here with our own clock around each pass.
#include <benchmark/benchmark.h>
#include <hamhash.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "baselines.h"

namespace {

struct Key {
  const unsigned char *p;
  u_int32_t len;
};

struct KeySet {
  std::string name;
  std::vector<std::string> text;  // owns the bytes that keys point into
  std::vector<Key> keys;
  // The same keys as hamhash_many takes them, batch at a time (0: all).
  std::vector<const void *> ptrs;
  std::vector<u_int32_t> lens;
  std::size_t batch = 0;
  bool single = false;  // one key, hashed over and over
};

constexpr std::size_t kKeys = 4096;
constexpr std::size_t kLongKeys = 4;  // 16 KiB of 4 KiB keys: stays in L1
constexpr u_int32_t kBuckets = 1 << 12;

void Add(KeySet &s, const char *p, std::size_t len) {
  s.keys.push_back({reinterpret_cast<const unsigned char *>(p), static_cast<u_int32_t>(len)});
  s.ptrs.push_back(p);
  s.lens.push_back(static_cast<u_int32_t>(len));
}

KeySet Make(std::string name, std::vector<std::string> text) {
  KeySet s{std::move(name), std::move(text), {}};
  for (const std::string &t : s.text) Add(s, t.data(), t.size());
  return s;
}

// The keys of from back to back in one buffer, as on a page of keys, and a
// spare byte after the last for the chained pass to read.
KeySet Packed(const KeySet &from) {
  std::string page;
  for (const std::string &t : from.text) page += t;
  KeySet s{from.name, {page + '\0'}, {}};
  const char *p = s.text[0].data();
  for (const std::string &t : from.text) {
    Add(s, p, t.size());
    p += t.size();
  }
  return s;
}

// A fixed seed for every set, so that each run hashes the same keys.
std::mt19937 Rng() { return std::mt19937(20261231); }

// count keys of random bytes, of min to max bytes (uniform).
KeySet Binary(std::string name, std::size_t min, std::size_t max, std::size_t count) {
  std::mt19937 rng = Rng();
  std::vector<std::string> text(count);
  for (std::string &t : text) {
    t.resize(min == max ? min : min + rng() % (max - min + 1));
    for (char &c : t) c = static_cast<char>(rng());
  }
  return Make(std::move(name), std::move(text));
}

KeySet Binary(std::size_t len, std::size_t count) {
  return Binary("bin" + std::to_string(len), len, len, count);
}

std::string Word(std::mt19937 &rng) {
  std::string w(3 + rng() % 10, '\0');
  for (char &c : w) c = static_cast<char>('a' + rng() % 26);
  return w;
}

// One random key of len bytes (and a spare byte), as many calls to it as
// hash 64 KiB, or one.
KeySet Single(std::string name, std::size_t len) {
  std::mt19937 rng = Rng();
  std::string t(len + 1, '\0');
  for (char &c : t) c = static_cast<char>(rng());
  KeySet s{std::move(name), {std::move(t)}, {}};
  s.single = true;
  for (std::size_t i = std::max<std::size_t>(1, (64 << 10) / len); i != 0; i--) {
    Add(s, s.text[0].data(), len);
  }
  return s;
}

// user:N, for N below a million: the keys of a table of users.
KeySet Users() {
  std::mt19937 rng = Rng();
  std::vector<std::string> text(kKeys);
  for (std::string &t : text) t = "user:" + std::to_string(rng() % 1000000);
  return Make("user", std::move(text));
}

KeySet Words() {
  std::mt19937 rng = Rng();
  std::vector<std::string> text(kKeys);
  for (std::string &t : text) t = Word(rng);
  return Make("words", std::move(text));
}

// kKeys file paths drawn from all regular files under /usr; where there are
// too few, paths of 2 to 6 made-up directories.
KeySet Paths() {
  namespace fs = std::filesystem;
  std::vector<std::string> all;
  std::error_code ec;
  const auto opts = fs::directory_options::skip_permission_denied;
  for (fs::recursive_directory_iterator it("/usr", opts, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_regular_file(ec)) all.push_back(it->path().string());
  }
  std::mt19937 rng = Rng();
  if (all.size() < kKeys) {
    all.clear();
    while (all.size() < kKeys) {
      std::string p = "/usr";
      for (unsigned d = 2 + rng() % 5; d != 0; d--) p += "/" + Word(rng);
      all.push_back(p);
    }
  }
  std::shuffle(all.begin(), all.end(), rng);
  all.resize(kKeys);
  return Make("paths", std::move(all));
}

// One key per line, without its newline.  Returns what went wrong, or null.
const char *FromFile(const char *path, const std::string &name, KeySet *out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open";
  std::vector<std::string> text;
  for (std::string line; std::getline(in, line);) text.push_back(line);
  if (in.bad()) return "read error";
  if (text.empty()) return "no keys (one key per line)";
  *out = Make(name, std::move(text));
  return nullptr;
}

// Where bulk passes store the values and count them: allocated once, so
// that every variant and every repetition stores to the same addresses.  A
// fresh buffer per run lands wherever the heap has room, and whether its
// addresses alias the keys' moved single cells by 10-25% from one run to the
// next.
std::vector<u_int32_t> bulk_values;
std::vector<u_int32_t> bulk_buckets(kBuckets);

// Where a chain of probes stands; each variant has its own, and as every
// variant of a function gives the same values, all follow the same keys.
struct Chain {
  std::size_t i = 0;
  u_int32_t h = 0;
};

// The values are counted after the pass, not as each comes: a store to a
// bucket picked by the value would leave its address unknown until the value
// is, and a processor that guesses that a later key's loads depend on it (by
// where the loads sit in the code, so by chance for one function and not
// another) would wait for every value in turn.
void Bulk(const KeySet &set, ham_hash_fn f, Chain & /*unused*/) {
  const std::size_t n = set.keys.size();
  u_int32_t *values = bulk_values.data();
  u_int32_t *buckets = bulk_buckets.data();
  for (std::size_t i = 0; i < n; i++) values[i] = f(set.keys[i].p, set.keys[i].len);
  for (std::size_t i = 0; i < n; i++) buckets[values[i] & (kBuckets - 1)]++;
  benchmark::ClobberMemory();
}

void BulkMany(const KeySet &set, ham_hash_fn f, Chain & /*unused*/) {
  const std::size_t n = set.keys.size();
  const std::size_t batch = set.batch != 0 ? set.batch : n;
  u_int32_t *values = bulk_values.data();
  u_int32_t *buckets = bulk_buckets.data();
  for (std::size_t i = 0; i < n; i += batch) {
    hamhash_many(f, &set.ptrs[i], &set.lens[i], &values[i], std::min(batch, n - i));
  }
  for (std::size_t i = 0; i < n; i++) buckets[values[i] & (kBuckets - 1)]++;
  benchmark::ClobberMemory();
}

// The keys one after another, each value to its slot and nothing else.
void Page(const KeySet &set, ham_hash_fn f, Chain & /*unused*/) {
  u_int32_t *values = bulk_values.data();
  const std::size_t n = set.keys.size();
  for (std::size_t i = 0; i < n; i++) values[i] = f(set.keys[i].p, set.keys[i].len);
  benchmark::ClobberMemory();
}

void PageMany(const KeySet &set, ham_hash_fn f, Chain & /*unused*/) {
  hamhash_many(f, set.ptrs.data(), set.lens.data(), bulk_values.data(), set.keys.size());
  benchmark::ClobberMemory();
}

// Each key from one byte further on when the value before is odd: each call
// waits for the last, through an and and an add, and nothing more.
void PageChain(const KeySet &set, ham_hash_fn f, Chain &chain) {
  u_int32_t h = chain.h;
  for (const Key &k : set.keys) h = f(k.p + (h & 1), k.len);
  chain.h = h;
  benchmark::DoNotOptimize(h);
}

void Probe(const KeySet &set, ham_hash_fn f, Chain &chain) {
  const std::size_t n = set.keys.size();
  std::size_t i = chain.i;
  u_int32_t h = chain.h;
  for (std::size_t j = 0; j < n; j++) {
    const Key &k = set.keys[i];
    h = f(k.p, k.len);
    // Steps of one or two keys, so the whole set is visited.
    i += 1 + (h & 1);
    if (i >= n) i -= n;
  }
  chain = {i, h};
  benchmark::DoNotOptimize(h);
}

struct Variant {
  const char *name;
  ham_hash_fn f;
  bool many = false;  // through hamhash_many, in bulk and page only
  // On the single keys only: the update call, and the peers of the floors
  // of long keys, which on the short sets moved the fast call's cells by up
  // to 25% (placement in the branch predictors, as far as can be told).
  bool single = false;
};

struct Function {
  const char *name;
  std::vector<Variant> variants;
};

const std::vector<Function> kFunctions = {
    {"__ham_func2",
     {{"lib", __ham_func2},
      {"plain", baseline::plain2},
      {"again", baseline::again2},
      {"many", __ham_func2, true}}},
    {"__ham_func3",
     {{"lib", __ham_func3},
      {"plain", baseline::plain3},
      {"eight", baseline::eight3},
      {"again", baseline::again3},
      {"many", __ham_func3, true}}},
    {"__ham_func4",
     {{"lib", __ham_func4},
      {"plain", baseline::plain4},
      {"eight", baseline::eight4},
      {"again", baseline::again4},
      {"many", __ham_func4, true}}},
    {"__ham_func5",
     {{"lib", __ham_func5},
      {"plain", baseline::plain5},
      {"again", baseline::again5},
      {"many", __ham_func5, true}}},
};

using Update = u_int32_t (*)(u_int32_t, const void *, size_t);

// The update call on one key as a piece from the running value from: a
// tail call, one jump more than F's.
template <Update update, u_int32_t from>
u_int32_t Piece(const void *key, u_int32_t len) {
  return update(from, key, len);
}

// The same, from the value the call before returned: each call waits for
// the last (and for a store and a load of it, a few cycles).
u_int32_t running = 0;
template <Update update>
u_int32_t Chained(const void *key, u_int32_t len) {
  return running = update(running, key, len);
}

template <Update update>
std::vector<Variant> UpdateVariants(ham_hash_fn f) {
  // From a value other than 0: a piece that does not start a key.
  return {{"lib", f}, {"update", Piece<update, 0x9e3779b9U>}, {"chain", Chained<update>}};
}

const std::vector<Function> kUpdates = {
    {"__ham_func2", UpdateVariants<hamhash_update2>(__ham_func2)},
    {"__ham_func3", UpdateVariants<hamhash_update3>(__ham_func3)},
    {"__ham_func4", UpdateVariants<hamhash_update4>(__ham_func4)},
    {"__ham_func5", UpdateVariants<hamhash_update5>(__ham_func5)},
};

#if defined(HAMHASH_BENCH_XXHASH)
// XXH3 built for the instruction set of the path the library runs (sse41's
// is sse2's); null where the bench has none for it.
ham_hash_fn Xxh3OfPath() {
  const struct {
    const char *path;
    ham_hash_fn fn;
  } peers[] = {
#if defined(HAMHASH_BENCH_HAS_xxh3_portable)
    {"portable", peer::xxh3_portable},
#endif
#if defined(HAMHASH_BENCH_HAS_xxh3_sse2)
    {"sse2", peer::xxh3_sse2},
    {"sse41", peer::xxh3_sse2},
#endif
#if defined(HAMHASH_BENCH_HAS_xxh3_avx2)
    {"avx2", peer::xxh3_avx2},
#endif
#if defined(HAMHASH_BENCH_HAS_xxh3_avx512)
    {"avx512", peer::xxh3_avx512},
#endif
#if defined(HAMHASH_BENCH_HAS_xxh3_neon)
    {"neon", peer::xxh3_neon},
#endif
  };
  for (const auto &p : peers) {
    if (std::strcmp(p.path, hamhash_path()) == 0) return p.fn;
  }
  return nullptr;
}
#endif

// lib is __ham_funcN, fast hamhashN, many and fastmany hamhash_many with
// either, update hamhash_updateN from 0; xxh3path XXH3 built for the path
// that runs, and other another function's fast call (hamhash3 beside
// hamhash2, which should match its speed).
template <ham_hash_fn lib, ham_hash_fn fast, ham_hash_fn plain, Update update,
          ham_hash_fn other = nullptr>
std::vector<Variant> FastVariants() {
  std::vector<Variant> v = {{"lib", lib},        {"fast", fast},
                            {"plain", plain},    {"update", Piece<update, 0>, false, true},
                            {"many", lib, true}, {"fastmany", fast, true}};
  if (other != nullptr) v.push_back({"fast3", other, false, true});
#if defined(HAMHASH_BENCH_XXHASH)
  v.push_back({"xxh32", peer::xxh32});
  v.push_back({"xxh3", peer::xxh3});
  if (ham_hash_fn own = Xxh3OfPath()) v.push_back({"xxh3path", own, false, true});
#endif
  return v;
}

const std::vector<Function> kFast = {
    {"__ham_func2",
     FastVariants<__ham_func2, hamhash2, baseline::plain2, hamhash_update2, hamhash3>()},
    {"__ham_func3", FastVariants<__ham_func3, hamhash3, baseline::plain3, hamhash_update3>()},
    {"__ham_func4", FastVariants<__ham_func4, hamhash4, baseline::plain4, hamhash_update4>()},
    {"__ham_func5", FastVariants<__ham_func5, hamhash5, baseline::plain5, hamhash_update5>()},
};

using Pass = void (*)(const KeySet &, ham_hash_fn, Chain &);

// The variants of fn that a mode times on set: many only in bulk and page,
// as batches, and never on one key; an update call from 0, hamhash3 beside
// hamhash2 and XXH3 for the path only on one key.
std::vector<Variant> Variants(const Function &fn, Pass pass, const KeySet &set) {
  std::vector<Variant> v;
  for (const Variant &x : fn.variants) {
    const bool many = (pass == &Bulk || pass == &Page) && !set.single;
    if ((!x.many || many) && (!x.single || set.single)) v.push_back(x);
  }
  return v;
}

// One iteration is one pass of every variant of the function over the set,
// each timed on its own, in an order drawn afresh for each iteration.  So the
// variants are compared within microseconds of each other: a change in the
// host's load or the processor's clock falls on all of them alike.  The
// order is random because a fixed one (even one that reverses each time)
// gave each variant a pattern of neighbours, and that alone moved a cell by
// up to 13%.  Each variant's time per pass is a counter named after it.
void Compare(benchmark::State &state, const KeySet *set, Pass pass, const Function *fn) {
  using Clock = std::chrono::steady_clock;
  const std::vector<Variant> variants = Variants(*fn, pass, *set);
  const std::size_t nv = variants.size();
  std::vector<Pass> passes;
  for (const Variant &v : variants) {
    passes.push_back(!v.many ? pass : pass == &Page ? &PageMany : &BulkMany);
  }
  std::vector<Clock::duration> spent(nv);
  std::vector<Chain> chains(nv);
  // One untimed pass of each first: other benchmarks ran since this one's
  // keys and code were last in cache, and the first variant timed would pay
  // for bringing them back.
  for (std::size_t v = 0; v < nv; v++) passes[v](*set, variants[v].f, chains[v]);
  chains.assign(nv, Chain{});
  std::vector<std::size_t> order(nv);
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 rng = Rng();
  for (auto _ : state) {
    std::shuffle(order.begin(), order.end(), rng);
    for (const std::size_t v : order) {
      const Clock::time_point start = Clock::now();
      passes[v](*set, variants[v].f, chains[v]);
      spent[v] += Clock::now() - start;
    }
  }
  for (std::size_t v = 0; v < nv; v++) {
    const double ns = std::chrono::duration<double, std::nano>(spent[v]).count();
    state.counters[variants[v].name] = benchmark::Counter(ns, benchmark::Counter::kAvgIterations);
  }
  state.counters["keys"] = static_cast<double>(set->keys.size());
}

// The processor's name, for the tables: the host a figure comes from.
std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos) {
      return line.substr(line.find(':') + 2);
    }
  }
  return "?";
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<KeySet> sets;
  sets.push_back(Binary(4, kKeys));
  sets.push_back(Binary(8, kKeys));
  sets.push_back(Binary(16, kKeys));
  sets.push_back(Binary("mixed", 1, 32, kKeys));
  sets.push_back(Words());
  sets.push_back(Words());
  sets.back().name = "words3";
  sets.back().batch = 3;
  sets.push_back(Paths());
  sets.push_back(Binary(4096, kLongKeys));
  sets.push_back(Binary("bin4096x16", 4096, 4096, 16));  // 64 KiB: in L2
  const std::size_t builtin = sets.size();
  // --keys FILE is ours; the rest go to the benchmark library.
  int kept = 1;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--keys") == 0 && i + 1 < argc) {
      // The first file's set is "file", later ones "file2", "file3", ...
      const std::size_t files = sets.size() - builtin;
      KeySet s;
      const char *path = argv[++i];
      const std::string name = files == 0 ? "file" : "file" + std::to_string(files + 1);
      if (const char *error = FromFile(path, name, &s)) {
        std::fprintf(stderr, "hamhash_bench: %s: %s\n", path, error);
        return 1;
      }
      sets.push_back(std::move(s));
    } else {
      // The benchmark library's --help follows, and lists only its own flags.
      if (std::strcmp(argv[i], "--help") == 0) {
        std::printf(
            "usage: hamhash_bench [--keys FILE]... [benchmark flags]\n"
            "  --keys FILE  time the lines of FILE too, as the key set \"file\"\n"
            "               (\"file2\" for a second --keys, and so on)\n\n");
      }
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  // The fast calls' sets, packed; none of the batch-size or 4-KiB-in-L1 ones.
  std::vector<KeySet> pages;
  for (const KeySet &set : sets) {
    if (set.batch == 0 && set.name != "bin4096") pages.push_back(Packed(set));
  }
  pages.push_back(Packed(Users()));
  for (const auto &[name, len] : {std::pair{"key32", 32},
                                  {"key64", 64},
                                  {"key256", 256},
                                  {"key1K", 1 << 10},
                                  {"key4K", 4 << 10},
                                  {"key64K", 64 << 10},
                                  {"key1M", 1 << 20}}) {
    pages.push_back(Single(name, len));
  }
  for (const std::vector<KeySet> *all : {&sets, &pages}) {
    for (const KeySet &set : *all) {
      bulk_values.resize(std::max(bulk_values.size(), set.keys.size()));
    }
  }

  for (const KeySet &set : sets) {
    for (const auto &[mode, pass] : {std::pair{"bulk", &Bulk}, std::pair{"probe", &Probe}}) {
      for (const Function &fn : kFunctions) {
        const std::string name = std::string(mode) + "/" + set.name + "/" + fn.name;
        benchmark::RegisterBenchmark(name.c_str(), Compare, &set, pass, &fn);
      }
    }
    for (const Function &fn : kUpdates) {
      const std::string name = "update/" + set.name + "/" + fn.name;
      benchmark::RegisterBenchmark(name.c_str(), Compare, &set, &Bulk, &fn);
    }
  }
  for (const KeySet &set : pages) {
    for (const auto &[mode, pass] : {std::pair{"page", &Page}, std::pair{"chain", &PageChain}}) {
      for (const Function &fn : kFast) {
        const std::string name = std::string(mode) + "/" + set.name + "/" + fn.name;
        benchmark::RegisterBenchmark(name.c_str(), Compare, &set, pass, &fn);
      }
    }
  }
  benchmark::AddCustomContext("compiler", __VERSION__);
  benchmark::AddCustomContext("library_flags", HAMHASH_LIB_FLAGS);
  benchmark::AddCustomContext("path", hamhash_path());
  benchmark::AddCustomContext("cpu", CpuModel());
#ifdef HAMHASH_PORTABLE
  benchmark::AddCustomContext("library_steps", "portable");
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
