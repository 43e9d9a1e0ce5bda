# SPDX-License-Identifier: BSD-2-Clause
# cmake -DIN=known_answers.txt -DOUT=known_answers.h -P known_answers.cmake
# writes the table as C++ constants, so that the suites carry it with them
# (the cross hosts run them under qemu and Wine, where a path to the table
# would have to be one of theirs).  A line that is not a case stops the build.
file(STRINGS ${IN} lines)
set(hex "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])")
set(values " ${hex} ${hex} ${hex} ${hex}$")
set(keys "")
set(prefixes "")
set(n 0)
foreach(line IN LISTS lines)
  math(EXPR n "${n} + 1")
  if(line MATCHES "^(#|$)")
    continue()
  endif()
  if(line MATCHES "^key (-|([0-9a-f][0-9a-f])+)${values}")
    set(bytes ${CMAKE_MATCH_1})
    set(want "0x${CMAKE_MATCH_3}U, 0x${CMAKE_MATCH_4}U, 0x${CMAKE_MATCH_5}U, 0x${CMAKE_MATCH_6}U")
    if(bytes STREQUAL "-")
      set(bytes "")
    endif()
    string(LENGTH "${bytes}" len)
    math(EXPR len "${len} / 2")
    # One \x escape a byte: each ends where the next backslash starts.
    string(REGEX REPLACE "(..)" "\\\\x\\1" bytes "${bytes}")
    string(APPEND keys "    {std::string_view(\"${bytes}\", ${len}), {${want}}},\n")
  elseif(line MATCHES "^lcg ([0-9]+)${values}")
    set(want "0x${CMAKE_MATCH_2}U, 0x${CMAKE_MATCH_3}U, 0x${CMAKE_MATCH_4}U, 0x${CMAKE_MATCH_5}U")
    string(APPEND prefixes "    {${CMAKE_MATCH_1}, {${want}}},\n")
  else()
    message(FATAL_ERROR "${IN}:${n}: not a case: ${line}")
  endif()
endforeach()

file(WRITE ${OUT}.tmp "// Written from tests/known_answers.txt by tests/known_answers.cmake.
#include <cstdint>
#include <string_view>

namespace known {

struct Key {
  std::string_view key;
  std::uint32_t want[4];  // __ham_func2 .. __ham_func5
};

inline constexpr Key kKeys[] = {
${keys}};

// The first len bytes of the LCG buffer.
struct Prefix {
  std::uint32_t len;
  std::uint32_t want[4];  // __ham_func2 .. __ham_func5
};

inline constexpr Prefix kPrefixes[] = {
${prefixes}};

}  // namespace known
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
