// SPDX-License-Identifier: BSD-2-Clause
// The four key hash functions as the command names and orders them.
#ifndef HAMHASH_TOOL_FUNCTIONS_H
#define HAMHASH_TOOL_FUNCTIONS_H

#include <hamhash.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <iterator>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace hamhash_cli {

struct Function {
  const char *name;  // the library's name, as stats and --json print it
  ham_hash_fn fn;
  std::uint32_t (*update)(std::uint32_t h, const void *data, std::size_t len);  // fn in pieces
  void (*many)(const void *const *keys, const u_int32_t *lens, u_int32_t *values,
               std::size_t n);  // fn over each of n keys
};

// The library's fast calls, with __ham_funcN's values: every value the
// command prints or checks, single keys and batches, comes from here.
// Indexed by hamhash.h's HAMHASH_FUNC2 .. 5, as every table of the command
// that holds one entry per function.
inline constexpr int kNumFunctions = HAMHASH_FUNCS;
inline constexpr Function kFunctions[] = {
    {"__ham_func2", hamhash2, hamhash_update2, hamhash_many2},
    {"__ham_func3", hamhash3, hamhash_update3, hamhash_many3},
    {"__ham_func4", hamhash4, hamhash_update4, hamhash_many4},
    {"__ham_func5", hamhash5, hamhash_update5, hamhash_many5},
};
static_assert(std::size(kFunctions) == kNumFunctions);

// The longest key the 32-bit length can describe, and what is said of one
// that is longer.
inline constexpr std::uint64_t kMaxKey = 0xffffffffU;
inline constexpr const char *kTooLong =
    "longer than 4294967295 bytes, the longest key there can be";

inline std::uint32_t Hash(const Function &f, std::string_view key) {
  return f.fn(key.data(), static_cast<u_int32_t>(key.size()));
}

// The values of the chosen functions for key, in the order func2 to func5
// (0 for the others).
inline void Values(std::string_view key, const bool *chosen, std::uint32_t *values) {
  for (int f = 0; f < kNumFunctions; f++) values[f] = chosen[f] ? Hash(kFunctions[f], key) : 0;
}

// A batch of keys as hamhash_manyN takes them; every key at most kMaxKey
// bytes long.
struct Keys {
  std::vector<const void *> data;
  std::vector<u_int32_t> lens;

  void Set(const std::vector<std::string_view> &keys) {
    data.resize(keys.size());
    lens.resize(keys.size());
    for (std::size_t i = 0; i < keys.size(); i++) {
      data[i] = keys[i].data();
      lens[i] = static_cast<u_int32_t>(keys[i].size());
    }
  }

  // values[i] = f over key i, for each of the keys.
  void Hash(const Function &f, std::uint32_t *values) const {
    f.many(data.data(), lens.data(), values, data.size());
  }
};

// Starts body(f) in a thread of its own for at most spare of the chosen
// functions, the last first (func5, the slowest, before the others), and
// never for the first; own[f] says which started (none when out of
// threads or memory).  body must not throw, and must outlive the threads.
template <typename Body>
void StartThreads(const bool *chosen, const Body &body, int spare, std::thread *threads,
                  bool *own) {
  int first = 0;
  while (first < kNumFunctions && !chosen[first]) first++;
  for (int f = kNumFunctions - 1; f >= 0; f--) {
    own[f] = false;
    if (!chosen[f] || f == first || spare <= 0) continue;
    try {
      threads[f] = std::thread([&body, f] { body(f); });
      own[f] = true;
      spare--;
    } catch (const std::exception &) {  // the caller runs it
    }
  }
}

inline void JoinThreads(std::thread *threads) {
  for (int f = 0; f < kNumFunctions; f++)
    if (threads[f].joinable()) threads[f].join();
}

}  // namespace hamhash_cli

#endif
