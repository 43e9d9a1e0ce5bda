// SPDX-License-Identifier: BSD-2-Clause
/*
 * hamhash.hpp - the key hash functions for C++ (C++17 or later).
 *
 *   hamhash::func2(key) .. hamhash::func5(key)   key: std::string_view
 *   hamhash::func2(p, len) .. hamhash::func5(p, len)
 *   hamhash::hash2 .. hamhash::hash5             hashers for the unordered containers
 *   hamhash::many(fn, keys, values)              many keys at once (hamhash_many)
 *
 * They give exactly the values of __ham_func2 .. __ham_func5 (hash_ext.h
 * has their contract).  The string_view forms are constexpr: evaluated as a
 * constant they apply each function's per-byte step below, so a value can
 * be a case label, a static_assert or a table built by the compiler; at run
 * time every form calls the library's function.
 *
 * The length is a std::size_t here and never truncated: a key longer than
 * 4294967295 bytes, the longest the 32-bit length can describe, throws
 * std::length_error (and is not a constant expression).  That is the one
 * exception, which is why the hashers are not noexcept.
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
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "hamhash.h"
#include "hash_ext.h"

namespace hamhash {
namespace detail {

constexpr bool constant_evaluated() noexcept {
#ifdef __cpp_lib_is_constant_evaluated
  return std::is_constant_evaluated();
#else
  return __builtin_is_constant_evaluated();
#endif
}

// The length as the library takes it.  A template, so that where
// std::size_t has only 32 bits the comparison, which could never be true
// there (and would be warned about), is not even instantiated.
template <class Size>
constexpr u_int32_t checked_length(Size len) {
  if constexpr (std::numeric_limits<Size>::max() > 0xffffffffU) {
    if (len > 0xffffffffU) {
      throw std::length_error("hamhash: key longer than 4294967295 bytes");
    }
  }
  return static_cast<u_int32_t>(len);
}

// Library function F at run time; as a constant, step applied to each byte
// (as 0 to 255), first to last, from 0.
template <ham_hash_fn F, class Step>
constexpr std::uint32_t value(std::string_view key, Step step) {
  const u_int32_t len = checked_length(key.size());
  if (!constant_evaluated()) {
    return F(key.data(), len);
  }
  std::uint32_t h = 0;
  for (const char c : key) {
    h = step(h, static_cast<unsigned char>(c));
  }
  return h;
}

template <std::uint32_t (*F)(std::string_view)>
struct hasher {
  using is_transparent = void;
  constexpr std::size_t operator()(std::string_view key) const { return F(key); }
};

}  // namespace detail

constexpr std::uint32_t func2(std::string_view key) {
  return detail::value<__ham_func2>(
      key, [](std::uint32_t h, unsigned char c) { return h * 0x63c63cd9U + 0x9c39c33dU + c; });
}

constexpr std::uint32_t func3(std::string_view key) {
  return detail::value<__ham_func3>(
      key, [](std::uint32_t n, unsigned char c) { return n * 65599U + c; });
}

constexpr std::uint32_t func4(std::string_view key) {
  return detail::value<__ham_func4>(key,
                                    [](std::uint32_t h, unsigned char c) { return h * 33U + c; });
}

constexpr std::uint32_t func5(std::string_view key) {
  return detail::value<__ham_func5>(
      key, [](std::uint32_t h, unsigned char c) { return (h * 16777619U) ^ c; });
}

// Raw bytes: key must point to len readable bytes (it may be null when len
// is 0).  Run time only.
inline std::uint32_t func2(const void *key, std::size_t len) {
  return __ham_func2(key, detail::checked_length(len));
}
inline std::uint32_t func3(const void *key, std::size_t len) {
  return __ham_func3(key, detail::checked_length(len));
}
inline std::uint32_t func4(const void *key, std::size_t len) {
  return __ham_func4(key, detail::checked_length(len));
}
inline std::uint32_t func5(const void *key, std::size_t len) {
  return __ham_func5(key, detail::checked_length(len));
}

using hash2 = detail::hasher<func2>;
using hash3 = detail::hasher<func3>;
using hash4 = detail::hasher<func4>;
using hash5 = detail::hasher<func5>;

// Many keys at once: values[i] = fn(keys[i]) for every key, through
// hamhash_many (hamhash.h), fastest for __ham_func2 .. __ham_func5.  keys is
// a range (read twice) of anything that converts to std::string_view, values
// a range of std::uint32_t with room for as many.  Throws
// std::length_error, before any value is written, for a key longer than
// 4294967295 bytes or fewer values than keys.
template <class Keys, class Values>
void many(ham_hash_fn fn, const Keys &keys, Values &&values) {
  if (std::size(values) < std::size(keys)) {
    throw std::length_error("hamhash: fewer values than keys");
  }
  for (const auto &key : keys) {
    detail::checked_length(std::string_view(key).size());
  }
  // 64 keys at a time, on the stack; zeroed, as compilers cannot see that
  // the call reads only the n set.
  constexpr std::size_t kChunk = 64;
  std::array<const void *, kChunk> data{};
  std::array<u_int32_t, kChunk> lens{};
  std::array<u_int32_t, kChunk> chunk;
  auto out = std::begin(values);
  std::size_t n = 0;
  const auto flush = [&] {
    hamhash_many(fn, data.data(), lens.data(), chunk.data(), n);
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

}  // namespace hamhash

#endif /* HAMHASH_HPP */
