/* SPDX-License-Identifier: BSD-2-Clause */
/* Compiled as C89 and C99 with every warning an error. */
#include <hamhash.h>

ham_hash_fn header_check_funcs[] = {__ham_func2, __ham_func3, __ham_func4, __ham_func5};
u_int32_t (*header_check_updates[])(u_int32_t, const void *, size_t) = {
    hamhash_update2, hamhash_update3, hamhash_update4, hamhash_update5};
void (*header_check_many)(ham_hash_fn, const void *const *, const u_int32_t *, u_int32_t *,
                          size_t) = hamhash_many;
const char *(*header_check_version)(void) = hamhash_version;
/* The functions' index is part of the header's contract: 0 .. 3, and 4 of them. */
typedef char header_check_index[HAMHASH_FUNC2 == 0 && HAMHASH_FUNC3 == 1 && HAMHASH_FUNC4 == 2 &&
                                        HAMHASH_FUNC5 == 3 && HAMHASH_FUNCS == 4
                                    ? 1
                                    : -1];
