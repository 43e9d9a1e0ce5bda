// SPDX-License-Identifier: BSD-2-Clause
/*
 * hamhash.hpp - the key hash functions for C++ (C++17 or later).
 *
 *   hamhash::func2(key) .. hamhash::func5(key)   key: std::string_view
 *   hamhash::func2(p, len) .. hamhash::func5(p, len)
 *   hamhash::hash2 .. hamhash::hash5             hashers for the unordered containers
 *   hamhash::many(fn, keys, values)              many keys at once (hamhash_many)
 *   hamhash::many2(keys, values) .. many5        of one function (hamhash_many2 .. 5)
 *   hamhash::update2(h, piece) .. hamhash::update5(h, piece)   a key in pieces
 *   hamhash::update2(h, p, len) .. hamhash::update5(h, p, len)
 *
 * They give exactly the values of __ham_func2 .. __ham_func5 (hash_ext.h
 * has their contract).  The string_view forms are constexpr: evaluated as a
 * constant they apply each function's per-byte step below, so a value can
 * be a case label, a static_assert or a table built by the compiler; at run
 * time every form calls the library's fast hamhash2 .. hamhash5 (hamhash.h).
 *
 * The length is a std::size_t here and never truncated: a key longer than
 * 4294967295 bytes, the longest the 32-bit length can describe, throws
 * std::length_error (and is not a constant expression).  That is the one
 * exception, which is why the hashers are not noexcept.  The updateN forms
 * take pieces of any length, as hamhash.h's calls do, and throw nothing.
 *
 * Built without exceptions (-fno-exceptions), the header compiles as well,
 * and each spot that would throw calls std::abort() instead: a length is
 * still never truncated, and no wrong value is ever returned.
 *
 * The hashers return the 32-bit value as a std::size_t and are transparent:
 * with std::equal_to<> a C++20 container keyed by std::string finds a
 * std::string_view or a string literal without making a std::string.
 */
#ifndef HAMHASH_HPP
#define HAMHASH_HPP

#if __cplusplus < 201703L
#error "hamhash.hpp needs C++17 or later"
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

#include "hamhash.h"

namespace hamhash {
namespace detail {

constexpr bool constant_evaluated() noexcept {
#ifdef __cpp_lib_is_constant_evaluated
  return std::is_constant_evaluated();
#else
  return __builtin_is_constant_evaluated();
#endif
}

// The one error of the front.  Without exceptions nothing can report it,
// and going on would truncate a length or write past the values.
[[noreturn]] inline void length_error(const char *what) {
#if defined(__cpp_exceptions) || defined(_CPPUNWIND)
  throw std::length_error(what);
#else
  (void)what;
  std::abort();
#endif
}

// The length as the library takes it.  A template, so that where
// std::size_t has only 32 bits the comparison, which could never be true
// there (and would be warned about), is not even instantiated.
template <class Size>
constexpr u_int32_t checked_length(Size len) {
  if constexpr (std::numeric_limits<Size>::max() > 0xffffffffU) {
    if (len > 0xffffffffU) {
      length_error("hamhash: key longer than 4294967295 bytes");
    }
  }
  return static_cast<u_int32_t>(len);
}

// Each function's step for one byte c (0 to 255).
constexpr std::uint32_t step2(std::uint32_t h, unsigned char c) {
  return h * 0x63c63cd9U + 0x9c39c33dU + c;
}
constexpr std::uint32_t step3(std::uint32_t n, unsigned char c) { return n * 65599U + c; }
constexpr std::uint32_t step4(std::uint32_t h, unsigned char c) { return h * 33U + c; }
constexpr std::uint32_t step5(std::uint32_t h, unsigned char c) { return (h * 16777619U) ^ c; }

using step_fn = std::uint32_t (*)(std::uint32_t, unsigned char);

// Step applied to each byte of key, first to last, from h.
template <step_fn Step>
constexpr std::uint32_t fold(std::uint32_t h, std::string_view key) {
  for (const char c : key) {
    h = Step(h, static_cast<unsigned char>(c));
  }
  return h;
}

// Library function F at run time; as a constant, the fold from 0.
template <ham_hash_fn F, step_fn Step>
constexpr std::uint32_t value(std::string_view key) {
  const u_int32_t len = checked_length(key.size());
  if (!constant_evaluated()) {
    return F(key.data(), len);
  }
  return fold<Step>(0, key);
}

using update_fn = u_int32_t (*)(u_int32_t, const void *, std::size_t);

// Library call U at run time; as a constant, the fold from h.  Nothing to
// check: the call takes any std::size_t.
template <update_fn U, step_fn Step>
constexpr std::uint32_t update(std::uint32_t h, std::string_view piece) {
  if (!constant_evaluated()) {
    return U(h, piece.data(), piece.size());
  }
  return fold<Step>(h, piece);
}

template <std::uint32_t (*F)(std::string_view)>
struct hasher {
  using is_transparent = void;
  constexpr std::size_t operator()(std::string_view key) const { return F(key); }
};

// Does a range whose elements are Key lend bytes that outlive the element:
// a reference into the range, or a view or pointer of bytes kept
// elsewhere?  A key made by the range (a std::string by value) is gone by
// the next one.
template <class Key, class Plain = std::remove_cv_t<std::remove_reference_t<Key>>>
constexpr bool lends_bytes = std::is_lvalue_reference_v<Key> ||
                             std::is_same_v<Plain, std::string_view> || std::is_pointer_v<Plain>;

// hamhash_many over keys whose bytes stay put, 64 at a time from the stack;
// zeroed, as compilers cannot see that the call reads only the n set.
template <class Batch, class Keys, class Out>
void many_lent(Batch batch, const Keys &keys, Out out) {
  constexpr std::size_t kChunk = 64;
  std::array<const void *, kChunk> data{};
  std::array<u_int32_t, kChunk> lens{};
  std::array<u_int32_t, kChunk> chunk;
  std::size_t n = 0;
  const auto flush = [&] {
    batch(data.data(), lens.data(), chunk.data(), n);
    for (std::size_t i = 0; i < n; i++, ++out) {
      *out = chunk[i];
    }
    n = 0;
  };
  for (const auto &key : keys) {
    const std::string_view k(key);
    data[n] = k.data();
    lens[n] = static_cast<u_int32_t>(k.size());
    if (++n == kChunk) {
      flush();
    }
  }
  flush();
}

}  // namespace detail

constexpr std::uint32_t func2(std::string_view key) {
  return detail::value<hamhash2, detail::step2>(key);
}
constexpr std::uint32_t func3(std::string_view key) {
  return detail::value<hamhash3, detail::step3>(key);
}
constexpr std::uint32_t func4(std::string_view key) {
  return detail::value<hamhash4, detail::step4>(key);
}
constexpr std::uint32_t func5(std::string_view key) {
  return detail::value<hamhash5, detail::step5>(key);
}

// Raw bytes: key must point to len readable bytes (it may be null when len
// is 0).  Run time only.
inline std::uint32_t func2(const void *key, std::size_t len) {
  return hamhash2(key, detail::checked_length(len));
}
inline std::uint32_t func3(const void *key, std::size_t len) {
  return hamhash3(key, detail::checked_length(len));
}
inline std::uint32_t func4(const void *key, std::size_t len) {
  return hamhash4(key, detail::checked_length(len));
}
inline std::uint32_t func5(const void *key, std::size_t len) {
  return hamhash5(key, detail::checked_length(len));
}

using hash2 = detail::hasher<func2>;
using hash3 = detail::hasher<func3>;
using hash4 = detail::hasher<func4>;
using hash5 = detail::hasher<func5>;

namespace detail {

// values[i] = one(keys[i]) through batch, a call of hamhash_many's shape.
template <class Batch, class Keys, class Values>
void many_of(Batch batch, ham_hash_fn one, const Keys &keys, Values &&values) {
  if (std::size(values) < std::size(keys)) {
    length_error("hamhash: fewer values than keys");
  }
  for (const auto &key : keys) {
    checked_length(std::string_view(key).size());
  }
  if constexpr (lends_bytes<decltype(*std::begin(keys))>) {
    many_lent(batch, keys, std::begin(values));
  } else {
    auto out = std::begin(values);
    for (const auto &key : keys) {
      const std::string_view k(key);
      *out = one(k.data(), static_cast<u_int32_t>(k.size()));
      ++out;
    }
  }
}

}  // namespace detail

// Many keys at once: values[i] = fn(keys[i]) for every key, through
// hamhash_many (hamhash.h), fastest for __ham_func2 .. __ham_func5 and
// hamhash2 .. hamhash5; manyN(keys, values) is many(__ham_funcN, keys,
// values) through hamhash_manyN, fast in every program.  keys is a range
// (read twice) of anything that converts to std::string_view, values a
// range of std::uint32_t with room for as many.  A range that makes each
// key as it goes (a view yielding std::string temporaries, say) is hashed
// one key at a time, while each key lives.  Throws std::length_error,
// before any value is written, for a key longer than 4294967295 bytes or
// fewer values than keys.
template <class Keys, class Values>
void many(ham_hash_fn fn, const Keys &keys, Values &&values) {
  const auto batch = [fn](const void *const *k, const u_int32_t *lens, u_int32_t *out,
                          std::size_t n) { hamhash_many(fn, k, lens, out, n); };
  detail::many_of(batch, fn, keys, std::forward<Values>(values));
}
template <class Keys, class Values>
void many2(const Keys &keys, Values &&values) {
  detail::many_of(hamhash_many2, hamhash2, keys, std::forward<Values>(values));
}
template <class Keys, class Values>
void many3(const Keys &keys, Values &&values) {
  detail::many_of(hamhash_many3, hamhash3, keys, std::forward<Values>(values));
}
template <class Keys, class Values>
void many4(const Keys &keys, Values &&values) {
  detail::many_of(hamhash_many4, hamhash4, keys, std::forward<Values>(values));
}
template <class Keys, class Values>
void many5(const Keys &keys, Values &&values) {
  detail::many_of(hamhash_many5, hamhash5, keys, std::forward<Values>(values));
}

// A key in pieces (hamhash.h): updateN(h, piece) continues funcN from the
// running value h, so updateN(funcN(a), b) == funcN(a followed by b) and
// updateN(0, key) == funcN(key).  Pieces may add up to any length.
constexpr std::uint32_t update2(std::uint32_t h, std::string_view piece) noexcept {
  return detail::update<hamhash_update2, detail::step2>(h, piece);
}
constexpr std::uint32_t update3(std::uint32_t h, std::string_view piece) noexcept {
  return detail::update<hamhash_update3, detail::step3>(h, piece);
}
constexpr std::uint32_t update4(std::uint32_t h, std::string_view piece) noexcept {
  return detail::update<hamhash_update4, detail::step4>(h, piece);
}
constexpr std::uint32_t update5(std::uint32_t h, std::string_view piece) noexcept {
  return detail::update<hamhash_update5, detail::step5>(h, piece);
}

// Raw bytes: data must point to len readable bytes (it may be null when len
// is 0).  Run time only.
inline std::uint32_t update2(std::uint32_t h, const void *data, std::size_t len) noexcept {
  return hamhash_update2(h, data, len);
}
inline std::uint32_t update3(std::uint32_t h, const void *data, std::size_t len) noexcept {
  return hamhash_update3(h, data, len);
}
inline std::uint32_t update4(std::uint32_t h, const void *data, std::size_t len) noexcept {
  return hamhash_update4(h, data, len);
}
inline std::uint32_t update5(std::uint32_t h, const void *data, std::size_t len) noexcept {
  return hamhash_update5(h, data, len);
}

}  // namespace hamhash

#endif /* HAMHASH_HPP */
