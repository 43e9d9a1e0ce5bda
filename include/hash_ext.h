/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * hash_ext.h - the key hash functions of the hash access method.
 *
 * Each function turns a key, len bytes starting at key, into a 32-bit value:
 *
 *   __ham_func2  h = h * 0x63c63cd9 + 0x9c39c33d + c   (linear congruential)
 *   __ham_func3  n = n * 65599 + c                     (sdbm recurrence)
 *   __ham_func4  h = h * 33 + c                        (times-33, start 0)
 *   __ham_func5  h = (h * 16777619) ^ c                (32-bit FNV-0)
 *
 * for each key byte c from first to last, starting from 0, in unsigned
 * 32-bit arithmetic that wraps.  The values are part of the on-disk format
 * of every table that uses them, so they never change.
 *
 * The contract, shared by all four:
 *  - key must point to len readable bytes; it needs no alignment and is only
 *    read, each byte once, in ascending order, never beyond key + len.
 *  - len 0 gives 0 and key is not touched, so key may then be NULL.
 *  - Bytes are unsigned (0xff counts as 255) and a zero byte is an ordinary
 *    byte, not a terminator.
 *  - The value depends on the key bytes alone: not on byte order, word size,
 *    alignment or any earlier call.  The functions keep no state and are
 *    safe to call from any number of threads at once.
 *  - Nothing is ever rejected or reported: every key has a value.
 *
 * The header compiles as C89 and later and as C++.
 */
#ifndef HASH_EXT_H
#define HASH_EXT_H

#include "hash_ext_config.h"

#ifdef HAMHASH_HAVE_U_INT_TYPES
#include <sys/types.h>
#else
/* This platform's types header lacks the BSD names (found when the library
 * was configured): give them the exact-width types. */
#include <stdint.h>
typedef uint8_t u_int8_t;
typedef uint32_t u_int32_t;
#endif

/* The library exports these four and the calls of hamhash.h, nothing else.
 * On Windows the DLL exports them while it builds (HAMHASH_BUILDING) and its
 * callers import them; a program that links the static library defines
 * HAMHASH_STATIC (CMake's hamhash::hamhash_static does). */
#if defined(_WIN32)
#if defined(HAMHASH_STATIC)
#define HAMHASH_API
#elif defined(HAMHASH_BUILDING)
#define HAMHASH_API __declspec(dllexport)
#else
#define HAMHASH_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define HAMHASH_API __attribute__((visibility("default")))
#else
#define HAMHASH_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The shape all four share, so a table can hold any of them in one pointer. */
typedef u_int32_t (*ham_hash_fn)(const void *key, u_int32_t len);

HAMHASH_API u_int32_t __ham_func2(const void *key, u_int32_t len);
HAMHASH_API u_int32_t __ham_func3(const void *key, u_int32_t len);
HAMHASH_API u_int32_t __ham_func4(const void *key, u_int32_t len);
HAMHASH_API u_int32_t __ham_func5(const void *key, u_int32_t len);

#ifdef __cplusplus
}
#endif

#endif /* HASH_EXT_H */
