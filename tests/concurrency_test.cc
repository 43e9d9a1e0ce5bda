// SPDX-License-Identifier: BSD-2-Clause
// Many threads hash the same shared keys at once; each checks every value.
// Run under ThreadSanitizer it shows the functions share no state.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "reference.h"

namespace {

TEST(Concurrency, ThreadsHashSharedKeys) {
  std::vector<unsigned char> keys(4096);
  for (std::size_t i = 0; i < keys.size(); i++) keys[i] = static_cast<unsigned char>(i * 7 + 3);
  std::vector<std::uint32_t> want;
  for (u_int32_t len = 0; len <= 256; len++)
    for (const ref::Func &f : ref::kFuncs) want.push_back(f.reference(keys.data(), len));

  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; round++) {
        std::size_t i = 0;
        for (u_int32_t len = 0; len <= 256; len++)
          for (const ref::Func &f : ref::kFuncs)
            // Each thread starts at its own offset so keys overlap in memory.
            if (f.lib(keys.data() + t * 8, len) != f.reference(keys.data() + t * 8, len) ||
                f.lib(keys.data(), len) != want[i++])
              mismatches++;
      }
    });
  for (std::thread &th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
