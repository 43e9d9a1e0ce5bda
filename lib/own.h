// SPDX-License-Identifier: BSD-2-Clause
// Inside the library: its exported functions under hidden names of their
// own, which its code calls and compares with.  They are bound inside the
// library, so that a program's function of a public name (a program may
// well have a hamhash3 of its own) never stands in for one of ours, in the
// shared library or in the static one.  Each public name is an alias of
// its hidden one (HAMHASH_ALIAS, beside the definition); where objects are
// not ELF nothing takes a name from a library, and the hidden names are
// the public ones.
#ifndef HAMHASH_LIB_OWN_H
#define HAMHASH_LIB_OWN_H

#include <cstddef>

#include "hamhash.h"

#if defined(__GNUC__) && defined(__ELF__)
// gcc warns at an alias without an attribute that it found its target to
// have (nothrow); copy() gives the alias the target's.
#if defined(__clang__)
#define HAMHASH_ALIAS(declaration, target) extern "C" declaration __attribute__((alias(#target)))
#else
#define HAMHASH_ALIAS(declaration, target) \
  extern "C" declaration __attribute__((alias(#target), copy(target)))
#endif

extern "C" {
#define HAMHASH_HIDDEN __attribute__((visibility("hidden")))
HAMHASH_HIDDEN u_int32_t hamhash_own_func2(const void *key, u_int32_t len);
HAMHASH_HIDDEN u_int32_t hamhash_own_func3(const void *key, u_int32_t len);
HAMHASH_HIDDEN u_int32_t hamhash_own_func4(const void *key, u_int32_t len);
HAMHASH_HIDDEN u_int32_t hamhash_own_func5(const void *key, u_int32_t len);
HAMHASH_HIDDEN u_int32_t hamhash_own2(const void *key, u_int32_t len);
HAMHASH_HIDDEN u_int32_t hamhash_own3(const void *key, u_int32_t len);
HAMHASH_HIDDEN u_int32_t hamhash_own4(const void *key, u_int32_t len);
HAMHASH_HIDDEN u_int32_t hamhash_own5(const void *key, u_int32_t len);
HAMHASH_HIDDEN u_int32_t hamhash_own_update2(u_int32_t h, const void *data, size_t len);
HAMHASH_HIDDEN u_int32_t hamhash_own_update3(u_int32_t h, const void *data, size_t len);
HAMHASH_HIDDEN u_int32_t hamhash_own_update4(u_int32_t h, const void *data, size_t len);
HAMHASH_HIDDEN u_int32_t hamhash_own_update5(u_int32_t h, const void *data, size_t len);
#undef HAMHASH_HIDDEN
}
#else
#define HAMHASH_ALIAS(declaration, target) static_assert(true, "")
#define hamhash_own_func2 __ham_func2
#define hamhash_own_func3 __ham_func3
#define hamhash_own_func4 __ham_func4
#define hamhash_own_func5 __ham_func5
#define hamhash_own2 hamhash2
#define hamhash_own3 hamhash3
#define hamhash_own4 hamhash4
#define hamhash_own5 hamhash5
#define hamhash_own_update2 hamhash_update2
#define hamhash_own_update3 hamhash_update3
#define hamhash_own_update4 hamhash_update4
#define hamhash_own_update5 hamhash_update5
#endif

#endif
