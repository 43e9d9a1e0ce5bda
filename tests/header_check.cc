// SPDX-License-Identifier: BSD-2-Clause
// The header as a C++ caller sees it: C linkage, one pointer type for all four.
#include <hamhash.h>

#include <type_traits>

static_assert(std::is_same_v<decltype(&__ham_func2), ham_hash_fn>);
static_assert(std::is_same_v<decltype(&__ham_func5), ham_hash_fn>);
static_assert(sizeof(u_int8_t) == 1 && sizeof(u_int32_t) == 4);
static_assert(static_cast<u_int8_t>(-1) == 255 && static_cast<u_int32_t>(-1) == 0xffffffffU);
static_assert(HAMHASH_FUNC2 == 0 && HAMHASH_FUNC3 == 1 && HAMHASH_FUNC4 == 2 &&
              HAMHASH_FUNC5 == 3 && HAMHASH_FUNCS == 4);
