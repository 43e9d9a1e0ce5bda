// SPDX-License-Identifier: BSD-2-Clause
// Whether a fast call's speed depends on where its stack or its key lies.
// Moves the stack (alloca, so in steps of 16 at least) and then the key
// through every offset mod 4096 in steps of STEP, and at each times the
// call against its chain (__ham_funcN on the same bytes; many5:
// hamhash_many5 on 16 keys of LEN against a loop of __ham_func5), the two
// side by side, so that a change of clock moves both.  Sweeps it all
// PASSES times: an offset slow because of where it lies is slow in every
// pass, one slow because of the host (a core shared with another thread
// runs vector code at about half speed, the chain at its own) only as
// often as chance makes it, which it prints beside.
//   hamhash_placement [--function 2|3|4|5|many5] [--length LEN] [--step STEP]
//                     [--passes PASSES]
#include <alloca.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hamhash.h"

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kMany = 16;  // keys a batch call

struct Case {
  ham_hash_fn fast;  // null: the batch call
  ham_hash_fn chain;
  std::size_t len;
  std::size_t keys;
};

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds a byte: calls over key (keys of len side by side) until about
// `bytes` were hashed; batch: one hamhash_many5 a round.
double PerByte(ham_hash_fn fn, const Case &c, const unsigned char *key, double bytes) {
  const void *keys[kMany];
  u_int32_t lens[kMany];
  u_int32_t values[kMany];
  for (std::size_t i = 0; i < c.keys; i++) {
    keys[i] = key + i * c.len;
    lens[i] = static_cast<u_int32_t>(c.len);
  }
  const double round = static_cast<double>(c.len * c.keys);
  const auto rounds = static_cast<long>(bytes / round) + 1;
  u_int32_t h = 0;
  const double start = Now();
  for (long r = 0; r < rounds; r++) {
    if (fn == nullptr) {
      hamhash_many5(keys, lens, values, c.keys);
      h += values[0];
    } else {
      for (std::size_t i = 0; i < c.keys; i++) h += fn(keys[i], lens[i]);
    }
    asm volatile("" : "+r"(h));
  }
  return (Now() - start) / (static_cast<double>(rounds) * round);
}

// The chain's time over the call's, the better of three side by side.
__attribute__((noinline)) double Ratio(const Case &c, const unsigned char *key) {
  double fast = 1e300;
  double chain = 1e300;
  for (int i = 0; i < 3; i++) {
    fast = std::min(fast, PerByte(c.fast, c, key, 4e6));
    chain = std::min(chain, PerByte(c.chain, c, key, 1e6));
  }
  return chain / fast;
}

// Ratio() with the stack `below` bytes further down.
__attribute__((noinline)) double Below(std::size_t below, const Case &c, const unsigned char *key) {
  auto *pad = static_cast<volatile char *>(alloca(below + 1));
  pad[below] = 0;
  return Ratio(c, key);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int Usage() {
  std::fputs(
      "usage: hamhash_placement [--function 2|3|4|5|many5] [--length LEN] [--step STEP] "
      "[--passes PASSES]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::string function = "5";
  unsigned long len = 64 << 10;
  unsigned long step = 64;
  unsigned long passes = 2;
  if (argc % 2 == 0) return Usage();  // options and their values, in pairs
  for (int i = 1; i < argc; i += 2) {
    char *end = nullptr;
    const char *value = argv[i + 1];
    const unsigned long n = std::strtoul(value, &end, 10);
    const bool number = *value >= '0' && *value <= '9' && *end == '\0';
    if (std::strcmp(argv[i], "--function") == 0) {
      function = value;
    } else if (std::strcmp(argv[i], "--length") == 0 && number && n >= 1 && n <= (16UL << 20)) {
      len = n;
    } else if (std::strcmp(argv[i], "--step") == 0 && number && n >= 1 && n <= kPage) {
      step = n;
    } else if (std::strcmp(argv[i], "--passes") == 0 && number && n >= 1 && n <= 100) {
      passes = n;
    } else {
      return Usage();
    }
  }
  const ham_hash_fn fast[] = {hamhash2, hamhash3, hamhash4, hamhash5};
  const ham_hash_fn chain[] = {__ham_func2, __ham_func3, __ham_func4, __ham_func5};
  Case c{};
  if (function == "many5") {
    c = {nullptr, __ham_func5, len, kMany};
  } else if (function.size() == 1 && function[0] >= '2' && function[0] <= '5') {
    const int f = function[0] - '2';
    c = {fast[f], chain[f], len, 1};
  } else {
    return Usage();
  }
  const std::size_t size = (c.len * c.keys + 2 * kPage) / kPage * kPage;
  auto *buf = static_cast<unsigned char *>(std::aligned_alloc(kPage, size));
  if (buf == nullptr) {
    std::fputs("hamhash_placement: out of memory\n", stderr);
    return 1;
  }
  for (std::size_t i = 0; i < size; i++) buf[i] = static_cast<unsigned char>(i * 2654435761U >> 13);
  // Up to speed before the first offset.
  for (const double start = Now(); Now() - start < 0.5;) Ratio(c, buf);

  const std::string name = c.fast == nullptr ? "hamhash_many5, 16 keys" : "hamhash" + function;
  std::printf("%s of %lu B, path %s: __ham_func%c's time over its, per offset mod %zu\n",
              name.c_str(), len, hamhash_path(), function.back(), kPage);
  for (const char *what : {"stack", "key"}) {
    const bool stack = std::strcmp(what, "stack") == 0;
    std::vector<std::vector<double>> runs;
    std::vector<double> medians;
    for (unsigned long p = 0; p < passes; p++) {
      std::vector<double> r;
      for (std::size_t at = 0; at < kPage; at += step) {
        r.push_back(stack ? Below(at, c, buf) : Ratio(c, buf + at));
      }
      medians.push_back(Median(r));
      std::printf("%s, pass %lu: median %.2f, %.2f-%.2f\n", what, p + 1, medians.back(),
                  *std::min_element(r.begin(), r.end()), *std::max_element(r.begin(), r.end()));
      runs.push_back(std::move(r));
    }
    // Slow: below 0.9x its pass's median.  Were the slow cells of each pass
    // anywhere, cells x the product of the passes' shares would be slow in
    // every pass by chance.
    const std::size_t cells = runs[0].size();
    std::string slow;
    std::size_t count = 0;
    double chance = static_cast<double>(cells);
    for (std::size_t p = 0; p < passes; p++) {
      const auto n = std::count_if(runs[p].begin(), runs[p].end(),
                                   [&](double r) { return r < 0.9 * medians[p]; });
      chance *= static_cast<double>(n) / static_cast<double>(cells);
    }
    for (std::size_t i = 0; i < cells; i++) {
      bool all = true;
      for (std::size_t p = 0; p < passes; p++) all = all && runs[p][i] < 0.9 * medians[p];
      if (all) {
        slow += " " + std::to_string(i * step);
        count++;
      }
    }
    std::printf("%s: slow in every pass at%s (%zu of %zu offsets; by chance about %.1f)\n", what,
                slow.empty() ? " no offset" : slow.c_str(), count, cells, chance);
  }
  std::free(buf);
  // A closed pipe or a full disk is an error, not a signal or a silent loss.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::perror("hamhash_placement: stdout");
    return 1;
  }
  return 0;
}
