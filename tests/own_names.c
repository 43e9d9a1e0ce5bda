/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * A program that defines its own __ham_func2 .. 5, hamhash2 .. 5 and
 * hamhash_update2 .. 5, built with and without PIE, against the shared and
 * the static library.  The library's calls must keep their values (its own
 * calls are bound inside it), and hamhash_many must call the program's
 * functions when handed them.  Against the shared library its own public
 * functions, found by dlsym in it, are checked too.
 */
#if defined(HAMHASH_TEST_SONAME)
#define _GNU_SOURCE
#include <dlfcn.h>
#endif
#include <hamhash.h>
#include <stdio.h>
#include <string.h>

/* Values that no function of the library gives. */
#define OWN(n)                                                             \
  u_int32_t __ham_func##n(const void *key, u_int32_t len) {                \
    (void)key;                                                             \
    return len * 7U + n;                                                   \
  }                                                                        \
  u_int32_t hamhash##n(const void *key, u_int32_t len) {                   \
    (void)key;                                                             \
    return len * 11U + n;                                                  \
  }                                                                        \
  u_int32_t hamhash_update##n(u_int32_t h, const void *data, size_t len) { \
    (void)data;                                                            \
    return h + (u_int32_t)len * 13U + n;                                   \
  }
OWN(2)
OWN(3)
OWN(4)
OWN(5)

enum { kKeys = 300 };

static unsigned char text[kKeys + 64];
static const void *keys[kKeys];
static u_int32_t lens[kKeys];
static int wrong;

static u_int32_t reference(int f, const unsigned char *p, size_t n) {
  u_int32_t h = 0;
  for (; n-- != 0; p++) {
    switch (f) {
      case 2:
        h = h * 1673936089U + 2621031229U + *p;
        break;
      case 3:
        h = h * 65599U + *p;
        break;
      case 4:
        h = h * 33U + *p;
        break;
      default:
        h = (h * 16777619U) ^ *p;
    }
  }
  return h;
}

/* values[i] for keys[first + i], against want or the reference. */
static void check(const char *what, int f, const u_int32_t *values, size_t first, size_t n,
                  ham_hash_fn want) {
  size_t i;
  for (i = 0; i < n; i++) {
    const void *key = keys[first + i];
    const u_int32_t len = lens[first + i];
    const u_int32_t w = want != NULL ? want(key, len) : reference(f, key, len);
    if (values[i] != w) {
      printf("%s (func%d): key %lu of length %lu: %08lx, want %08lx\n", what, f,
             (unsigned long)(first + i), (unsigned long)len, (unsigned long)values[i],
             (unsigned long)w);
      wrong++;
      return;
    }
  }
}

typedef void (*many_fn)(const void *const *, const u_int32_t *, u_int32_t *, size_t);

int main(void) {
  const many_fn manys[] = {hamhash_many2, hamhash_many3, hamhash_many4, hamhash_many5};
  const ham_hash_fn funcs[] = {__ham_func2, __ham_func3, __ham_func4, __ham_func5};
  const ham_hash_fn fasts[] = {hamhash2, hamhash3, hamhash4, hamhash5};
  u_int32_t values[kKeys];
  int f, i;
  for (i = 0; i < kKeys + 64; i++) text[i] = (unsigned char)(i * 151 + 7);
  /* Every length to 299 (short keys, lanes, and keys that the single-key
   * and update kernels take), at every alignment to 63. */
  for (i = 0; i < kKeys; i++) {
    keys[i] = text + i % 64;
    lens[i] = (u_int32_t)i;
  }
  for (f = 0; f < 4; f++) {
    manys[f](keys, lens, values, kKeys);
    check("hamhash_manyN", f + 2, values, 0, kKeys, NULL);
    manys[f](keys + 100, lens + 100, values, 3); /* too few for the lanes */
    check("hamhash_manyN of 3 keys", f + 2, values, 100, 3, NULL);
    hamhash_many(funcs[f], keys, lens, values, kKeys);
    check("hamhash_many of the program's __ham_funcN", f + 2, values, 0, kKeys, funcs[f]);
    hamhash_many(fasts[f], keys, lens, values, kKeys);
    check("hamhash_many of the program's hamhashN", f + 2, values, 0, kKeys, fasts[f]);
  }
#if defined(HAMHASH_TEST_SONAME)
  {
    void *library = dlopen(HAMHASH_TEST_SONAME, RTLD_NOW | RTLD_NOLOAD);
    char name[32];
    if (library == NULL) {
      printf("%s is not loaded\n", HAMHASH_TEST_SONAME);
      return 1;
    }
    for (f = 0; f < 4; f++) {
      ham_hash_fn ours[2];
      u_int32_t (*update)(u_int32_t, const void *, size_t);
      int k;
      snprintf(name, sizeof name, "__ham_func%d", f + 2);
      *(void **)&ours[0] = dlsym(library, name);
      snprintf(name, sizeof name, "hamhash%d", f + 2);
      *(void **)&ours[1] = dlsym(library, name);
      snprintf(name, sizeof name, "hamhash_update%d", f + 2);
      *(void **)&update = dlsym(library, name);
      if (ours[0] == NULL || ours[1] == NULL || update == NULL) {
        printf("func%d: not found in the library\n", f + 2);
        return 1;
      }
      for (k = 0; k < 2; k++) {
        for (i = 0; i < kKeys; i++) values[i] = ours[k](keys[i], lens[i]);
        check(k == 0 ? "the library's __ham_funcN" : "the library's hamhashN", f + 2, values, 0,
              kKeys, NULL);
        hamhash_many(ours[k], keys, lens, values, kKeys);
        check("hamhash_many of the library's function", f + 2, values, 0, kKeys, NULL);
      }
      /* Whole, and in two pieces split at a third. */
      for (i = 0; i < kKeys; i++) values[i] = update(0, keys[i], lens[i]);
      check("the library's hamhash_updateN", f + 2, values, 0, kKeys, NULL);
      for (i = 0; i < kKeys; i++) {
        const unsigned char *k = keys[i];
        values[i] = update(update(0, k, lens[i] / 3), k + lens[i] / 3, lens[i] - lens[i] / 3);
      }
      check("the library's hamhash_updateN in pieces", f + 2, values, 0, kKeys, NULL);
    }
  }
#endif
  printf("path %s, %d wrong\n", hamhash_path(), wrong);
  return wrong != 0;
}
