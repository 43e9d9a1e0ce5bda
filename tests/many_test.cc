// SPDX-License-Identifier: BSD-2-Clause
// hamhash_many and hamhash_many2 .. 5 give each key the single call's
// value, whatever the batch:
// every length and alignment, mixed and long keys, keys flush against pages
// with no access, and functions other than the four.  CTest runs this suite
// (and ManyConcurrency, in concurrency_test.cc) once on each path that
// HAMHASH_PATH can force.
#include <gtest/gtest.h>
#include <hamhash.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "guarded.h"
#include "path_asked.h"
#include "reference.h"

namespace {

class Many : public ref::OnPathAsked {};

struct Batch {
  std::vector<const void *> keys;
  std::vector<u_int32_t> lens;
  void add(const void *key, std::size_t len) {
    keys.push_back(key);
    lens.push_back(static_cast<u_int32_t>(len));
  }
};

// The values of one batch call against the reference, and the word after
// the last value untouched.
template <class Call>
void ExpectBatch(const Batch &b, const char *what, const char *name, Call call,
                 std::uint32_t (*reference)(const unsigned char *, std::size_t)) {
  const std::size_t n = b.keys.size();
  std::vector<u_int32_t> values(n + 1, 0xdeadbeefU);
  call(b.keys.data(), b.lens.data(), values.data(), n);
  for (std::size_t i = 0; i < n; i++)
    ASSERT_EQ(values[i], reference(static_cast<const unsigned char *>(b.keys[i]), b.lens[i]))
        << name << ", " << what << ": key " << i << " of " << n << ", length " << b.lens[i];
  EXPECT_EQ(values[n], 0xdeadbeefU) << name << ", " << what << ": written past the end";
}

// Every function, by either of its names and by its own batch call.
void ExpectReference(const Batch &b, const char *what) {
  std::vector<ref::Func> funcs(std::begin(ref::kFuncs), std::end(ref::kFuncs));
  funcs.insert(funcs.end(), std::begin(ref::kFast), std::end(ref::kFast));
  for (const ref::Func &f : funcs) {
    const auto call = [&f](const void *const *keys, const u_int32_t *lens, u_int32_t *values,
                           std::size_t n) { hamhash_many(f.lib, keys, lens, values, n); };
    ExpectBatch(b, what, f.name, call, f.reference);
  }
  for (const ref::Many &m : ref::kMany) ExpectBatch(b, what, m.name, m.lib, m.reference);
}

std::vector<unsigned char> Random(std::size_t n, std::mt19937 &rng) {
  std::vector<unsigned char> v(n);
  for (unsigned char &c : v) c = static_cast<unsigned char>(rng());
  return v;
}

TEST_F(Many, EveryLengthAtEveryAlignmentInOneBatch) {
  std::mt19937 rng(1);
  const std::vector<unsigned char> buf = Random(300 + 16, rng);
  Batch b;
  for (std::size_t len = 0; len <= 300; len++)
    for (std::size_t align = 0; align < 16; align++) b.add(buf.data() + align, len);
  ExpectReference(b, "lengths 0-300 at alignments 0-15");
}

// Mostly short keys, some of several KiB, in random order; keys overlap.
TEST_F(Many, MixedBatchesOfEverySize) {
  std::mt19937 rng(2);
  const std::vector<unsigned char> buf = Random(1 << 16, rng);
  std::vector<std::size_t> sizes;
  for (std::size_t n = 0; n <= 41; n++) sizes.push_back(n);
  sizes.push_back(4096);
  for (const std::size_t n : sizes) {
    Batch b;
    for (std::size_t i = 0; i < n; i++) {
      const std::size_t len = rng() % 8 == 0 ? rng() % 6000 : rng() % 33;
      b.add(buf.data() + rng() % (buf.size() - len), len);
    }
    ExpectReference(b, ("batch of " + std::to_string(n)).c_str());
  }
}

// One long key among short ones, and long keys alone: lanes finish apart.
TEST_F(Many, LongKeysAmongShortOnes) {
  std::mt19937 rng(3);
  const std::vector<unsigned char> buf = Random(70000, rng);
  for (const std::size_t longs : {1, 2, 3, 4, 9, 16}) {
    Batch b;
    for (std::size_t i = 0; i < longs; i++) b.add(buf.data() + i, 4096 + 17 * i);
    for (std::size_t i = 0; i < 20; i++) b.add(buf.data() + 100 + i, i);
    b.add(buf.data(), 65536 + 5);
    ExpectReference(b, ("long keys: " + std::to_string(longs)).c_str());
  }
}

TEST_F(Many, NullKeyOfLengthZero) {
  static const unsigned char abc[] = "abcdefghijklmnopqrstuvwxyz";
  Batch b;
  b.add(nullptr, 0);
  b.add(abc, 3);
  b.add(nullptr, 0);
  b.add(abc, 26);
  ExpectReference(b, "null keys");
  hamhash_many(__ham_func2, nullptr, nullptr, nullptr, 0);  // n 0 touches no array
  for (const ref::Many &m : ref::kMany) m.lib(nullptr, nullptr, nullptr, 0);
}

#if defined(HAMHASH_TEST_GUARD_PAGES)
// Keys that end at the last byte before a page with no access, and keys
// that start at the first byte after one: a read outside the key faults.
TEST_F(Many, ReadsNoByteOutsideTheKeys) {
  const ref::GuardedPage page;
  ASSERT_TRUE(page.ok());
  std::mt19937 rng(4);
  const std::vector<unsigned char> key = Random(page.size(), rng);
  std::memcpy(page.begin(), key.data(), page.size());
  Batch b;
  for (std::size_t len = 0; len <= 300; len++) {
    b.add(page.begin(), len);
    b.add(page.end() - len, len);
  }
  b.add(page.begin(), page.size());
  ExpectReference(b, "keys against pages with no access");
}

// Keys back to back, as on a page, are read from the bytes of the keys
// before them, and of no others: a run that ends at the last byte before a
// page with no access, then one that starts at the first byte after
// another (so a run must not take the bytes before it for its own), both
// broken by a gap where the case has one; empty keys among them.
TEST_F(Many, KeysBackToBackAsOnAPage) {
  const ref::GuardedPage pages[2];
  ASSERT_TRUE(pages[0].ok() && pages[1].ok());
  const bool first = pages[0].begin() < pages[1].begin();
  const ref::GuardedPage &low = pages[first ? 0 : 1];
  const ref::GuardedPage &high = pages[first ? 1 : 0];
  std::mt19937 rng(5);
  for (const ref::GuardedPage *page : {&low, &high}) {
    const std::vector<unsigned char> bytes = Random(page->size(), rng);
    std::memcpy(page->begin(), bytes.data(), page->size());
  }
  struct Case {
    const char *what;
    u_int32_t min, max;  // key lengths, uniform
    std::size_t count;   // keys in each run
    std::size_t gap;     // bytes between the first and second half of each run
  };
  const Case cases[] = {
      {"0 to 32 bytes", 0, 32, 200, 0},
      {"0 to 2 bytes", 0, 2, 64, 0},
      {"16 bytes", 16, 16, 40, 0},
      {"17 to 32 bytes", 17, 32, 48, 0},
      {"3 to 12 bytes", 3, 12, 17, 0},
      {"0 to 32 bytes, a gap", 0, 32, 96, 1},
      {"17 to 32 bytes, a gap", 17, 32, 64, 1},
  };
  for (const Case &c : cases) {
    std::vector<u_int32_t> lens(c.count);
    std::size_t total = c.gap;
    for (u_int32_t &len : lens) total += len = c.min + rng() % (c.max - c.min + 1);
    Batch b;
    for (const unsigned char *k : {low.end() - total, high.begin()}) {
      for (std::size_t i = 0; i < c.count; i++) {
        if (i == c.count / 2) k += c.gap;
        b.add(k, lens[i]);
        k += lens[i];
      }
    }
    ExpectReference(b, c.what);
  }
}
#endif

// Any other function is called once per key, in order: in batches too
// small to be worth lanes, and in batches past that check, which looks at
// the function.
u_int32_t calls;
u_int32_t Counting(const void *key, u_int32_t len) {
  calls++;
  return len * 1000U + (len != 0 ? *static_cast<const unsigned char *>(key) : 0U) + calls;
}

TEST_F(Many, OtherFunctionsArePlainCalls) {
  const unsigned char text[] = "hello, world";
  for (const std::size_t n : {3, 5, 9}) {
    std::vector<const void *> keys;
    std::vector<u_int32_t> lens;
    for (std::size_t i = 0; i < n; i++) {
      keys.push_back(i == 1 ? nullptr : text + i);
      lens.push_back(i == 1 ? 0 : static_cast<u_int32_t>(12 - i));
    }
    std::vector<u_int32_t> values(n + 1, 7);
    calls = 0;
    hamhash_many(Counting, keys.data(), lens.data(), values.data(), n);
    for (std::size_t i = 0; i < n; i++) {
      const u_int32_t first = i == 1 ? 0U : text[i];
      EXPECT_EQ(values[i], lens[i] * 1000U + first + i + 1) << "key " << i << " of " << n;
    }
    EXPECT_EQ(values[n], 7U) << "written past the end of " << n;
    EXPECT_EQ(calls, n);
  }
}

}  // namespace
