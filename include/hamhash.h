/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * hamhash.h - the library's own calls, beside the four key hash functions
 * of hash_ext.h (which it includes, with their contract):
 *
 *   hamhash_version()         the version of the library that runs
 *   hamhash2() .. 5()         the four functions at the processor's speed
 *   hamhash_path()            the instruction set those calls run on
 *   hamhash_many()            many keys at once
 *   hamhash_many2() .. 5()    many keys at once, of one function each
 *   hamhash_update2() .. 5()  a key in pieces
 *   HAMHASH_FUNC2 .. 5        the four functions as an index
 *
 * Each gives exactly the values of __ham_func2 .. __ham_func5; none keeps
 * state, so any number of threads may call them at once.
 *
 * The header compiles as C89 and later and as C++.
 */
#ifndef HAMHASH_H
#define HAMHASH_H

#include <stddef.h>

#include "hash_ext.h"
#include "hamhash_version.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The version of the library that runs, "MAJOR.MINOR.PATCH", as
 * HAMHASH_VERSION_STRING is the version of the header a program was built
 * with.  Within one major version the library only grows: a program built
 * with an older header runs with any newer library of the same major.
 */
HAMHASH_API const char *hamhash_version(void);

/*
 * hamhashN(key, len) == __ham_funcN(key, len) for every key, on every host,
 * with ham_hash_fn's shape and contract, so a program may keep one wherever
 * it keeps one of the four.  Long keys are cut into blocks hashed side by
 * side and joined with powers of the multiplier (func2 .. func4); only the
 * key's bytes are read, never a byte outside it, not even within a page.
 */
HAMHASH_API u_int32_t hamhash2(const void *key, u_int32_t len);
HAMHASH_API u_int32_t hamhash3(const void *key, u_int32_t len);
HAMHASH_API u_int32_t hamhash4(const void *key, u_int32_t len);
HAMHASH_API u_int32_t hamhash5(const void *key, u_int32_t len);

/*
 * The four functions as an index, 0 .. 3 in the order of their names
 * (HAMHASH_FUNC3 stands for __ham_func3, hamhash3, hamhash_many3 and
 * hamhash_update3), and HAMHASH_FUNCS, 4, their count: for tables of one
 * entry per function.  The values never change.
 */
enum hamhash_func { HAMHASH_FUNC2, HAMHASH_FUNC3, HAMHASH_FUNC4, HAMHASH_FUNC5, HAMHASH_FUNCS };

/*
 * The name of the path that hamhash2 .. 5, the update calls and
 * hamhash_many run on: "portable", "sse2", "sse41", "avx2", "avx512" or
 * "neon".  It is the best the processor has, chosen once, when the library
 * is loaded (before main, or by dlopen; a call from another static
 * initializer that runs first chooses it then); HAMHASH_PATH=NAME in the
 * environment at that moment forces NAME where the processor runs it
 * (otherwise the best it has runs, and this says which).  A library that
 * dlclose unloads chooses again when it is loaded again.
 */
HAMHASH_API const char *hamhash_path(void);

/*
 * values[i] = fn(keys[i], lens[i]) for every i < n, exactly.
 *
 * fn is any ham_hash_fn.  For __ham_func2 .. __ham_func5 and hamhash2 .. 5
 * the keys are hashed side by side in vector lanes (AVX2 or SSE2 on x86-64,
 * SSE2 only on Windows, NEON on 64-bit ARM, plain C++ elsewhere; the path
 * of hamhash_path()), several times faster than one call after another on
 * many short keys; any other fn (a program's own function of one of those
 * names too) is called once per key, in order.  The
 * keys follow fn's contract: keys[i] points to lens[i] readable bytes (or
 * is NULL with lens[i] 0); nothing outside them is read, not even within a
 * page, and nothing outside values[0] .. values[n - 1] is written.  n may
 * be 0, then no array is touched.  Keys may have any lengths in any order
 * and may overlap; values must not overlap keys, lens or the bytes of any
 * key (the values would then depend on n).
 */
HAMHASH_API void hamhash_many(ham_hash_fn fn, const void *const *keys, const u_int32_t *lens,
                              u_int32_t *values, size_t n);

/*
 * hamhash_manyN(keys, lens, values, n) is hamhash_many(__ham_funcN, keys,
 * lens, values, n), with the same arrays and contract, told which function
 * instead of being handed one: the batch kernels run in any program, however
 * it was built and linked.
 */
HAMHASH_API void hamhash_many2(const void *const *keys, const u_int32_t *lens, u_int32_t *values,
                               size_t n);
HAMHASH_API void hamhash_many3(const void *const *keys, const u_int32_t *lens, u_int32_t *values,
                               size_t n);
HAMHASH_API void hamhash_many4(const void *const *keys, const u_int32_t *lens, u_int32_t *values,
                               size_t n);
HAMHASH_API void hamhash_many5(const void *const *keys, const u_int32_t *lens, u_int32_t *values,
                               size_t n);

/*
 * Continues __ham_funcN's recurrence from the running value h over len more
 * bytes at data, and returns the new running value:
 *
 *   hamhash_updateN(0, key, len) == __ham_funcN(key, len)
 *   hamhash_updateN(__ham_funcN(a, la), b, lb) == the value of a then b
 *
 * so a key may be hashed in pieces split anywhere.  data points to len
 * readable bytes, read as a key is (each once, never beyond data + len);
 * len 0 returns h and data is not touched (it may then be NULL).  The
 * running value is the caller's: nothing is kept between calls.  len is a
 * size_t, so the pieces of a key may add up to more than 4294967295 bytes;
 * what __ham_funcN would give for such a key is the caller's concern.
 */
HAMHASH_API u_int32_t hamhash_update2(u_int32_t h, const void *data, size_t len);
HAMHASH_API u_int32_t hamhash_update3(u_int32_t h, const void *data, size_t len);
HAMHASH_API u_int32_t hamhash_update4(u_int32_t h, const void *data, size_t len);
HAMHASH_API u_int32_t hamhash_update5(u_int32_t h, const void *data, size_t len);

#ifdef __cplusplus
}
#endif

#endif /* HAMHASH_H */
