// SPDX-License-Identifier: BSD-2-Clause
// Many threads hash the same shared keys at once; each checks every value.
// Run under ThreadSanitizer it shows the functions share no state, and that
// the library's choice of path, made by the first calls of a process
// (hamhash2 .. 5 here, hamhash_many below), is safe when they come from
// many threads at once.  Both suites, static and shared, run it.
#include <gtest/gtest.h>
#include <hamhash.h>

#include <atomic>
#include <iterator>
#include <thread>
#include <vector>

#include "path_asked.h"
#include "reference.h"

namespace {

class Concurrency : public ref::OnPathAsked {};
class ManyConcurrency : public ref::OnPathAsked {};

TEST_F(Concurrency, ThreadsHashSharedKeys) {
  std::vector<ref::Func> funcs(std::begin(ref::kFast), std::end(ref::kFast));
  funcs.insert(funcs.end(), std::begin(ref::kFuncs), std::end(ref::kFuncs));
  std::vector<unsigned char> keys(4096);
  for (std::size_t i = 0; i < keys.size(); i++) keys[i] = static_cast<unsigned char>(i * 7 + 3);
  std::vector<std::uint32_t> want;
  for (u_int32_t len = 0; len <= 256; len++)
    for (const ref::Func &f : funcs) want.push_back(f.reference(keys.data(), len));

  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; round++) {
        std::size_t i = 0;
        for (u_int32_t len = 0; len <= 256; len++)
          for (const ref::Func &f : funcs)
            // Each thread starts at its own offset so keys overlap in memory.
            if (f.lib(keys.data() + t * 8, len) != f.reference(keys.data() + t * 8, len) ||
                f.lib(keys.data(), len) != want[i++])
              mismatches++;
      }
    });
  for (std::thread &th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(ManyConcurrency, FirstCallsFromManyThreads) {
  std::vector<unsigned char> bytes(4096);
  for (std::size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<unsigned char>(i * 13 + 5);
  std::vector<const void *> keys;
  std::vector<u_int32_t> lens;
  for (u_int32_t i = 0; i < 200; i++) {
    keys.push_back(bytes.data() + i);
    lens.push_back(i % 7 == 0 ? 1000 + i : i % 40);
  }
  const std::size_t n = keys.size();
  std::atomic<bool> go{false};
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++)
    threads.emplace_back([&, t] {
      const ref::Func &f = ref::kFuncs[t % 4];
      std::vector<u_int32_t> values(n);
      while (!go.load()) std::this_thread::yield();
      for (int round = 0; round < 20; round++) {
        hamhash_many(f.lib, keys.data(), lens.data(), values.data(), n);
        for (std::size_t i = 0; i < n; i++)
          if (values[i] != f.reference(static_cast<const unsigned char *>(keys[i]), lens[i]))
            mismatches++;
      }
    });
  go = true;
  for (std::thread &th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
