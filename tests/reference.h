// SPDX-License-Identifier: BSD-2-Clause
// The definition of each hash as the plainest per-byte loop in product form,
// written apart from the library so that no test checks the library against
// itself.  kFuncs pairs every library function with its reference, kFast
// every hamhashN, kUpdates every incremental call of hamhash.h and kMany
// every batch call of one function.
#ifndef HAMHASH_TESTS_REFERENCE_H
#define HAMHASH_TESTS_REFERENCE_H

#include <hamhash.h>
#include <hash_ext.h>

#include <cstddef>
#include <cstdint>

namespace ref {

inline std::uint32_t func2(const unsigned char *p, std::size_t n) {
  std::uint32_t h = 0;
  for (std::size_t i = 0; i < n; i++) h = h * 1673936089U + 2621031229U + p[i];
  return h;
}

inline std::uint32_t func3(const unsigned char *p, std::size_t n) {
  std::uint32_t h = 0;
  for (std::size_t i = 0; i < n; i++) h = h * 65599U + p[i];
  return h;
}

inline std::uint32_t func4(const unsigned char *p, std::size_t n) {
  std::uint32_t h = 0;
  for (std::size_t i = 0; i < n; i++) h = h * 33U + p[i];
  return h;
}

inline std::uint32_t func5(const unsigned char *p, std::size_t n) {
  std::uint32_t h = 0;
  for (std::size_t i = 0; i < n; i++) h = (h * 16777619U) ^ p[i];
  return h;
}

struct Func {
  const char *name;
  ham_hash_fn lib;
  std::uint32_t (*reference)(const unsigned char *, std::size_t);
};

inline constexpr Func kFuncs[] = {
    {"__ham_func2", __ham_func2, func2},
    {"__ham_func3", __ham_func3, func3},
    {"__ham_func4", __ham_func4, func4},
    {"__ham_func5", __ham_func5, func5},
};

// The library's fast calls, with the same values.
inline constexpr Func kFast[] = {
    {"hamhash2", hamhash2, func2},
    {"hamhash3", hamhash3, func3},
    {"hamhash4", hamhash4, func4},
    {"hamhash5", hamhash5, func5},
};

struct Update {
  const char *name;
  u_int32_t (*lib)(u_int32_t, const void *, size_t);
  std::uint32_t (*reference)(const unsigned char *, std::size_t);
};

inline constexpr Update kUpdates[] = {
    {"hamhash_update2", hamhash_update2, func2},
    {"hamhash_update3", hamhash_update3, func3},
    {"hamhash_update4", hamhash_update4, func4},
    {"hamhash_update5", hamhash_update5, func5},
};

struct Many {
  const char *name;
  void (*lib)(const void *const *, const u_int32_t *, u_int32_t *, size_t);
  std::uint32_t (*reference)(const unsigned char *, std::size_t);
};

inline constexpr Many kMany[] = {
    {"hamhash_many2", hamhash_many2, func2},
    {"hamhash_many3", hamhash_many3, func3},
    {"hamhash_many4", hamhash_many4, func4},
    {"hamhash_many5", hamhash_many5, func5},
};

}  // namespace ref

#endif
