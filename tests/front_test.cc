// SPDX-License-Identifier: BSD-2-Clause
// The C++ front: as constants its functions give the known answers and the
// library's values at every length; at run time they give the library's
// values through both overloads; no length is ever truncated; its hashers
// key the unordered containers; and its update calls, as constants and at
// run time, give a key's value for every split.  Built as C++17 and as
// C++20.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/mman.h>
#endif

#include <array>
#include <cstdint>
#include <cstring>
#include <hamhash.hpp>
#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "known_answers.h"

namespace {

using namespace std::literals;

struct Front {
  const char *name;
  std::uint32_t (*key)(std::string_view);
  std::uint32_t (*bytes)(const void *, std::size_t);
  ham_hash_fn lib;
};

constexpr Front kFronts[] = {
    {"func2", hamhash::func2, hamhash::func2, __ham_func2},
    {"func3", hamhash::func3, hamhash::func3, __ham_func3},
    {"func4", hamhash::func4, hamhash::func4, __ham_func4},
    {"func5", hamhash::func5, hamhash::func5, __ham_func5},
};

// The first key of known_answers.txt that a function gets wrong as a
// constant, or -1.
constexpr int FirstWrongRow() {
  for (std::size_t row = 0; row < std::size(known::kKeys); row++)
    for (std::size_t f = 0; f < std::size(kFronts); f++)
      if (kFronts[f].key(known::kKeys[row].key) != known::kKeys[row].want[f])
        return static_cast<int>(row);
  return -1;
}
static_assert(FirstWrongRow() == -1);

// A string literal picks the string_view overload, so it is a constant too.
static_assert(hamhash::func5("ab") == 0x610098d1U && hamhash::hash5{}("ab") == 0x610098d1U);
static_assert(hamhash::func2("abc") == 0xee328325U && hamhash::hash2{}("abc") == 0xee328325U);

constexpr std::size_t kMaxLen = 300;

// Every byte value occurs (151 is odd), 0x00 and 0xff among them.
constexpr std::array<char, kMaxLen> kPattern = [] {
  std::array<char, kMaxLen> p{};
  for (std::size_t i = 0; i < kMaxLen; i++) p[i] = static_cast<char>(i * 151 + 7);
  return p;
}();

// The compile-time value of every prefix of kPattern, one array per
// function (each its own constant evaluation, to stay within the
// compilers' step limits).
template <std::size_t F>
constexpr std::array<std::uint32_t, kMaxLen + 1> kConstant = [] {
  std::array<std::uint32_t, kMaxLen + 1> v{};
  for (std::size_t len = 0; len <= kMaxLen; len++)
    v[len] = kFronts[F].key(std::string_view(kPattern.data(), len));
  return v;
}();
constexpr const std::array<std::uint32_t, kMaxLen + 1> *kConstants[] = {
    &kConstant<0>, &kConstant<1>, &kConstant<2>, &kConstant<3>};

TEST(Front, EqualsLibraryAtEveryLengthAndAlignment) {
  std::vector<char> buf(kMaxLen + 16);
  for (std::size_t align = 0; align < 16; align++) {
    char *key = buf.data() + align;
    std::memcpy(key, kPattern.data(), kMaxLen);
    for (std::size_t len = 0; len <= kMaxLen; len++)
      for (std::size_t f = 0; f < std::size(kFronts); f++) {
        const Front &front = kFronts[f];
        const std::uint32_t want = front.lib(key, static_cast<u_int32_t>(len));
        ASSERT_EQ(front.key(std::string_view(key, len)), want)
            << front.name << "(string_view) at length " << len << ", alignment " << align;
        ASSERT_EQ(front.bytes(key, len), want)
            << front.name << "(const void *, size_t) at length " << len << ", alignment " << align;
        ASSERT_EQ((*kConstants[f])[len], want) << front.name << " as a constant at length " << len;
      }
  }
}

#if !defined(_WIN32)
// One byte more than the library's 32-bit length can say.  The mapping has
// no access at all, so a read before the check would fault; it reserves no
// memory.
TEST(Front, KeyLongerThan4GiBMinus1Throws) {
  if (sizeof(std::size_t) < 8) GTEST_SKIP() << "needs a 64-bit address space";
  const auto len = static_cast<std::size_t>(0x100000000ULL);
  void *map = mmap(nullptr, len, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  const std::string_view key(static_cast<const char *>(map), len);
  for (const Front &f : kFronts) {
    EXPECT_THROW(f.key(key), std::length_error) << f.name;
    EXPECT_THROW(f.bytes(key.data(), len), std::length_error) << f.name;
  }
  EXPECT_THROW(hamhash::hash2{}(key), std::length_error);
  EXPECT_THROW(hamhash::hash3{}(key), std::length_error);
  EXPECT_THROW(hamhash::hash4{}(key), std::length_error);
  EXPECT_THROW(hamhash::hash5{}(key), std::length_error);
  const std::string_view keys[] = {"abc", key};
  std::uint32_t values[] = {7, 7};
  EXPECT_THROW(hamhash::many(__ham_func2, keys, values), std::length_error);
  EXPECT_EQ(values[0], 7U) << "written before the throw";
  munmap(map, len);
}
#endif

// hamhash::many(kFronts[f].lib, ...) (one false) or hamhash::many2 .. 5.
template <class Keys, class Values>
void ManyOf(std::size_t f, bool one, const Keys &keys, Values &&values) {
  if (!one) return hamhash::many(kFronts[f].lib, keys, values);
  switch (f) {
    case 0: return hamhash::many2(keys, values);
    case 1: return hamhash::many3(keys, values);
    case 2: return hamhash::many4(keys, values);
    default: return hamhash::many5(keys, values);
  }
}

// Over any range of keys that make a string_view, into any range of values;
// more keys than one chunk of the call, and lengths from 0 to 600.
TEST(Front, ManyGivesEachKeysValue) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < 700; i++)
    keys.push_back(std::string(i * 7 % 601, static_cast<char>('a' + i % 26)));
  for (std::size_t f = 0; f < std::size(kFronts); f++) {
    for (const bool one : {false, true}) {
      const char *name = one ? "manyN" : kFronts[f].name;
      std::vector<std::uint32_t> values(keys.size() + 1, 0xdeadbeefU);
      ManyOf(f, one, keys, values);
      for (std::size_t i = 0; i < keys.size(); i++)
        ASSERT_EQ(values[i], kFronts[f].key(keys[i])) << name << f + 2 << ", key " << i;
      EXPECT_EQ(values.back(), 0xdeadbeefU) << name << f + 2 << ": a value past the keys' written";
    }
  }
  const std::array<std::string_view, 3> views = {"", "abc", "abcdefghi"};
  const std::array<std::uint32_t, 3> want = {0, 0x84f09160U, 0x7d510181U};
  for (const bool one : {false, true}) {
    std::array<std::uint32_t, 3> out{};
    ManyOf(3, one, views, out);
    EXPECT_EQ(out, want);
    std::uint32_t two[2];
    EXPECT_THROW(ManyOf(3, one, views, two), std::length_error);
  }
}

// A range that makes each key as it is read, as std::views::transform does
// (that view itself is left out: clang 14 cannot compile libstdc++ 12's
// <ranges>): its elements are values, not references into it.
template <class Make>
struct MadeKeys {
  const std::vector<std::string> *keys;
  Make make;
  struct iterator {
    const MadeKeys *range;
    std::size_t i;
    auto operator*() const { return range->make((*range->keys)[i]); }
    iterator &operator++() { return ++i, *this; }
    bool operator!=(const iterator &other) const { return i != other.i; }
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, keys->size()}; }
  std::size_t size() const { return keys->size(); }
};
template <class Make>
MadeKeys<Make> Made(const std::vector<std::string> &keys, Make make) {
  return {&keys, make};
}

// A key made as a std::string is gone before a batch of them could be
// hashed; views and pointers of bytes kept elsewhere outlive it.  Keys long
// enough to live on the heap, so that a freed one's bytes are reused.
TEST(Front, ManyOverKeysMadeAsTheRangeGoes) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < 100; i++)
    keys.push_back(std::string(20 + i % 50, static_cast<char>('a' + i % 26)) + std::to_string(i));
  const auto copies = Made(keys, [](const std::string &s) { return s; });
  const auto views = Made(keys, [](const std::string &s) { return std::string_view(s); });
  const auto pointers = Made(keys, [](const std::string &s) { return s.c_str(); });
  for (std::size_t f = 0; f < std::size(kFronts); f++) {
    std::vector<std::uint32_t> want;
    for (const std::string &k : keys) want.push_back(kFronts[f].key(k));
    for (const bool one : {false, true}) {
      const std::string name = (one ? "manyN " : "many ") + std::string(kFronts[f].name);
      std::vector<std::uint32_t> got(keys.size());
      ManyOf(f, one, copies, got);
      EXPECT_EQ(got, want) << name << " over std::string values";
      ManyOf(f, one, views, got);
      EXPECT_EQ(got, want) << name << " over std::string_view values";
      ManyOf(f, one, pointers, got);
      EXPECT_EQ(got, want) << name << " over C strings";
    }
  }
}

struct Updater {
  const char *name;
  std::uint32_t (*piece)(std::uint32_t, std::string_view);
  std::uint32_t (*bytes)(std::uint32_t, const void *, std::size_t);
};

constexpr Updater kUpdaters[] = {
    {"update2", hamhash::update2, hamhash::update2},
    {"update3", hamhash::update3, hamhash::update3},
    {"update4", hamhash::update4, hamhash::update4},
    {"update5", hamhash::update5, hamhash::update5},
};

// The first key of known_answers.txt that some split into two pieces gets
// wrong as a constant, or -1.
constexpr int FirstWrongSplit() {
  for (std::size_t row = 0; row < std::size(known::kKeys); row++) {
    const std::string_view key = known::kKeys[row].key;
    for (std::size_t cut = 0; cut <= key.size(); cut++)
      for (std::size_t f = 0; f < std::size(kUpdaters); f++) {
        const std::uint32_t h = kUpdaters[f].piece(0, key.substr(0, cut));
        if (kUpdaters[f].piece(h, key.substr(cut)) != known::kKeys[row].want[f])
          return static_cast<int>(row);
      }
  }
  return -1;
}
static_assert(FirstWrongSplit() == -1);
static_assert(hamhash::update5(hamhash::func5("a"), "b") == 0x610098d1U);
static_assert(hamhash::update2(0x12345678U, "") == 0x12345678U);

TEST(Front, UpdateEqualsLibraryAtEverySplit) {
  const char *key = kPattern.data();
  for (std::size_t len = 0; len <= kMaxLen; len++)
    for (std::size_t cut = 0; cut <= len; cut++)
      for (std::size_t f = 0; f < std::size(kUpdaters); f++) {
        const Updater &u = kUpdaters[f];
        const std::uint32_t want = kFronts[f].lib(key, static_cast<u_int32_t>(len));
        const std::uint32_t h = u.piece(0, std::string_view(key, cut));
        ASSERT_EQ(u.piece(h, std::string_view(key + cut, len - cut)), want)
            << u.name << "(h, string_view) of " << len << " bytes cut at " << cut;
        ASSERT_EQ(u.bytes(u.bytes(0, key, cut), key + cut, len - cut), want)
            << u.name << "(h, const void *, size_t) of " << len << " bytes cut at " << cut;
      }
}

template <class H, ham_hash_fn Lib>
struct HasherCase {
  using Hash = H;
  static std::size_t Want(std::string_view key) {
    return Lib(key.data(), static_cast<u_int32_t>(key.size()));
  }
};

template <class Case>
class Hasher : public ::testing::Test {};
using HasherCases = ::testing::Types<
    HasherCase<hamhash::hash2, __ham_func2>, HasherCase<hamhash::hash3, __ham_func3>,
    HasherCase<hamhash::hash4, __ham_func4>, HasherCase<hamhash::hash5, __ham_func5>>;
TYPED_TEST_SUITE(Hasher, HasherCases);

// Zero bytes are part of a key, and "" and "\0" collide under all but func2.
const std::string kKeys[] = {"", "\0"s, "a", "a\0"s, "abc", "abcdefghi", std::string(300, 'x')};

TYPED_TEST(Hasher, KeysAMapAndASetOfStrings) {
  using Hash = typename TypeParam::Hash;
  std::unordered_map<std::string, std::size_t, Hash> map;
  std::unordered_set<std::string, Hash> set;
  for (std::size_t i = 0; i < std::size(kKeys); i++) {
    map.emplace(kKeys[i], i);
    set.insert(kKeys[i]);
  }
  EXPECT_EQ(map.size(), std::size(kKeys));
  EXPECT_EQ(set.size(), std::size(kKeys));
  for (std::size_t i = 0; i < std::size(kKeys); i++) {
    EXPECT_EQ(map.hash_function()(kKeys[i]), TypeParam::Want(kKeys[i])) << "key " << i;
    const auto it = map.find(kKeys[i]);
    ASSERT_NE(it, map.end()) << "key " << i;
    EXPECT_EQ(it->second, i);
    EXPECT_EQ(set.count(kKeys[i]), 1U) << "key " << i;
  }
  EXPECT_EQ(map.count("ab"), 0U);
}

#ifdef __cpp_lib_generic_unordered_lookup
// A std::string is never made from a string_view implicitly, so these finds
// compile only as the heterogeneous ones.
TYPED_TEST(Hasher, FindsAStringViewInStringKeys) {
  using Hash = typename TypeParam::Hash;
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> map;
  std::unordered_set<std::string, Hash, std::equal_to<>> set;
  for (std::size_t i = 0; i < std::size(kKeys); i++) {
    map.emplace(kKeys[i], i);
    set.insert(kKeys[i]);
  }
  for (std::size_t i = 0; i < std::size(kKeys); i++) {
    const std::string_view key = kKeys[i];
    const auto it = map.find(key);
    ASSERT_NE(it, map.end()) << "key " << i;
    EXPECT_EQ(it->second, i);
    EXPECT_NE(set.find(key), set.end()) << "key " << i;
  }
  EXPECT_EQ(map.find("ab"sv), map.end());
  EXPECT_EQ(set.find("a\0\0"sv), set.end());
}
#endif

}  // namespace
