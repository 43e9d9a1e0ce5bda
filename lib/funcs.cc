// SPDX-License-Identifier: BSD-2-Clause
// The four functions as hash/hash_func.cc defines them, compiled here so
// that the library's hidden names for them (own.h) are aliases in the same
// object.
#include "../hash/hash_func.cc"  // NOLINT(bugprone-suspicious-include): see above
#include "own.h"

HAMHASH_ALIAS(u_int32_t hamhash_own_func2(const void *, u_int32_t), __ham_func2);
HAMHASH_ALIAS(u_int32_t hamhash_own_func3(const void *, u_int32_t), __ham_func3);
HAMHASH_ALIAS(u_int32_t hamhash_own_func4(const void *, u_int32_t), __ham_func4);
HAMHASH_ALIAS(u_int32_t hamhash_own_func5(const void *, u_int32_t), __ham_func5);
