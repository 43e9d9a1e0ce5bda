// SPDX-License-Identifier: BSD-2-Clause
// hamhash5 and hamhash_update5, which cut func5 into blocks where a
// kernel runs: the reference's value at every length around the blocks,
// at every alignment, from any running value, on keys that carry into
// every bit (0xff) or none (0x00), and flush against pages with no access.
// CTest runs it on each path (HAMHASH_PATH; skipped where another runs),
// and once more without carry-less multiplies (HAMHASH_NO_CLMUL);
// Func5.KernelIsTheOneAskedFor checks that the kernel asked for ran.
// Against the static library, for the kernel's name.
#include "func5.h"

#include <gtest/gtest.h>
#include <hamhash.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#if defined(__aarch64__) && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

#include "guarded.h"
#include "path_asked.h"
#include "reference.h"

namespace {

std::uint32_t Steps(std::uint32_t h, const unsigned char *p, std::size_t n) {
  for (std::size_t i = 0; i < n; i++) h = (h * 16777619U) ^ p[i];
  return h;
}

bool Has(const char *feature) {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  if (std::strcmp(feature, "vpclmulqdq") == 0) return __builtin_cpu_supports("vpclmulqdq");
  if (std::strcmp(feature, "pclmul") == 0) return __builtin_cpu_supports("pclmul");
  if (std::strcmp(feature, "gfni") == 0) return __builtin_cpu_supports("gfni");
  if (std::strcmp(feature, "avx512vbmi") == 0) return __builtin_cpu_supports("avx512vbmi");
#endif
#if defined(__aarch64__) && defined(__linux__)
  if (std::strcmp(feature, "pmull") == 0) return (getauxval(AT_HWCAP) & HWCAP_PMULL) != 0;
#endif
  static_cast<void>(feature);
  return false;
}

// The kernel that this path and processor should run.
std::string Expected() {
  const std::string path = hamhash_path();
  if (path == "neon")
    return std::getenv("HAMHASH_NO_CLMUL") == nullptr && Has("pmull") ? "neon-pmull" : "neon";
  if (path != "avx2" && path != "avx512") return "chain";
  const bool clmul =
      std::getenv("HAMHASH_NO_CLMUL") == nullptr && Has("vpclmulqdq") && Has("pclmul");
  if (path == "avx512" && clmul && Has("gfni") && Has("avx512vbmi")) return "avx512";
  return clmul ? "avx2-clmul" : "avx2";
}

// Skipped where the path asked for is not the one that runs.
class Func5 : public ref::OnPathAsked {};

TEST_F(Func5, KernelIsTheOneAskedFor) {
  const std::string ran = hamhash_func5::kernel().name;
  EXPECT_EQ(ran, Expected());
  if (std::getenv("HAMHASH_NO_CLMUL") != nullptr && ran == "chain")
    GTEST_SKIP() << "no kernel without carry-less multiplies on path " << hamhash_path();
}

#if !defined(_WIN32)
// The kernel is the one the environment named when the library was loaded,
// as the path is: HAMHASH_NO_CLMUL turned over before the first long key
// changes nothing (and the first long key reads no environment, which
// another thread may be changing).
TEST_F(Func5, KernelFixedAtLoad) {
  const std::string at_load = Expected();
  const bool was_set = std::getenv("HAMHASH_NO_CLMUL") != nullptr;
  if (was_set) {
    unsetenv("HAMHASH_NO_CLMUL");
  } else {
    setenv("HAMHASH_NO_CLMUL", "1", 1);
  }
  const std::string turned = Expected();
  const std::vector<unsigned char> key(4096, 0xa5);
  EXPECT_EQ(hamhash5(key.data(), static_cast<u_int32_t>(key.size())),
            ref::func5(key.data(), key.size()));
  const std::string ran = hamhash_func5::kernel().name;
  if (was_set) {
    setenv("HAMHASH_NO_CLMUL", "1", 1);
  } else {
    unsetenv("HAMHASH_NO_CLMUL");
  }
  if (turned == at_load)
    GTEST_SKIP() << "HAMHASH_NO_CLMUL chooses no other kernel on path " << hamhash_path();
  EXPECT_EQ(ran, at_load);
}
#endif

// Slow hosts (valgrind, qemu), unoptimised builds (where the kernels run
// at a tenth of their speed; the optimised builds of CI take every offset)
// and the chain, which has no blocks to align, take a few offsets; the
// kernels every one.
std::vector<std::size_t> Offsets() {
#if defined(HAMHASH_TEST_EMULATED) || !defined(__OPTIMIZE__)
  const bool all = false;
#else
  const bool all = std::string(hamhash_func5::kernel().name) != "chain";
#endif
  if (!all) return {0, 1, 63};
  std::vector<std::size_t> v;
  for (std::size_t at = 0; at < 64; at++) v.push_back(at);
  return v;
}

// Every length 0 .. last of the bytes at key, from 0 (hamhash5) and from h.
void ExpectEveryLength(const unsigned char *key, std::size_t last, std::uint32_t h,
                       const char *what) {
  std::uint32_t from0 = 0;
  std::uint32_t fromh = h;
  for (std::size_t len = 0; len <= last; len++) {
    ASSERT_EQ(hamhash5(key, static_cast<u_int32_t>(len)), from0) << what << ", length " << len;
    ASSERT_EQ(hamhash_update5(h, key, len), fromh) << what << ", length " << len << " from " << h;
    if (len < last) {
      from0 = Steps(from0, key + len, 1);
      fromh = Steps(fromh, key + len, 1);
    }
  }
}

TEST_F(Func5, EveryLengthAtEveryOffset) {
  constexpr std::size_t kLast = 5000;
  std::mt19937 rng(26);
  std::vector<unsigned char> random(kLast + 64);
  for (unsigned char &c : random) c = static_cast<unsigned char>(rng());
  for (const std::size_t at : Offsets())
    ExpectEveryLength(random.data() + at, kLast, static_cast<std::uint32_t>(rng()), "random");
  // All 0xff carries through every bit of the low bytes' chain; all 0x00
  // leaves d at 0.  Their bytes are alike at every offset.
  for (const unsigned char c : {0x00, 0xff}) {
    const std::vector<unsigned char> same(kLast, c);
    for (const std::uint32_t h : {0U, 0xffffffffU, 0x80U})
      ExpectEveryLength(same.data(), kLast, h, c == 0 ? "all 0x00" : "all 0xff");
  }
}

TEST_F(Func5, RandomLengthsToOneMebibyte) {
  std::mt19937 rng(1026);
  std::vector<unsigned char> bytes((1U << 20) + 64);
  for (unsigned char &c : bytes) c = static_cast<unsigned char>(rng());
  for (int i = 0; i < 24; i++) {
    const std::size_t len = i == 0 ? 1U << 20 : rng() % (1U << 20) + 1;
    const unsigned char *key = bytes.data() + (i == 0 ? 0 : rng() % 64);
    const auto h = static_cast<std::uint32_t>(rng());
    ASSERT_EQ(hamhash5(key, static_cast<u_int32_t>(len)), ref::func5(key, len)) << len;
    ASSERT_EQ(hamhash_update5(h, key, len), Steps(h, key, len)) << len << " from " << h;
  }
}

// Long keys go through a loop of their own (from 16 groups of 4 blocks of
// 256 bytes on AVX2, a group's sums among the next one's levels; below, 8
// blocks side by side): every count of groups around its start, odd and
// even, with the blocks and bytes left after them.
TEST_F(Func5, LengthsAroundTheLongKeysLoop) {
  std::mt19937 rng(8192);
  std::vector<unsigned char> bytes(256 * 77);
  for (unsigned char &c : bytes) c = static_cast<unsigned char>(rng());
  for (std::size_t blocks = 56; blocks <= 76; blocks++) {
    for (const std::size_t rest : {0, 1, 255}) {
      const std::size_t len = 256 * blocks + rest;
      const auto h = static_cast<std::uint32_t>(rng());
      ASSERT_EQ(hamhash5(bytes.data(), static_cast<u_int32_t>(len)), ref::func5(bytes.data(), len))
          << len;
      ASSERT_EQ(hamhash_update5(h, bytes.data(), len), Steps(h, bytes.data(), len))
          << len << " from " << h;
    }
  }
}

#if defined(HAMHASH_TEST_GUARD_PAGES)
// Keys that end at the last byte before a page with no access, and keys
// that start at the first byte after one, of every length up to the page:
// the last block, padded, must be read only within the key.
TEST_F(Func5, ReadsNoByteOutsideTheKey) {
  const ref::GuardedPage page;
  ASSERT_TRUE(page.ok());
  const std::vector<unsigned char> bytes = ref::Pattern(page.size());
  std::memcpy(page.begin(), bytes.data(), page.size());
  ExpectEveryLength(page.begin(), page.size(), 0x12345678U, "at the start of the page");
  for (std::size_t len = 0; len <= page.size(); len++) {
    const unsigned char *key = page.end() - len;
    ASSERT_EQ(hamhash5(key, static_cast<u_int32_t>(len)), ref::func5(key, len)) << len;
    ASSERT_EQ(hamhash_update5(7, key, len), Steps(7, key, len)) << len;
  }
}
#endif

}  // namespace
