/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * A program built without PIE, against a copy of the shared library linked
 * -Bsymbolic-functions: its __ham_func3 and hamhash3 are its own PLT
 * stubs, not the library's addresses.  hamhash_many must still know them
 * and run its batch kernel; bind_audit.c counts the calls that reach the
 * functions one key at a time through the stubs, which must be none.
 */
#include <hamhash.h>
#include <stdio.h>
#include <string.h>

enum { kKeys = 64, kLongest = 40 };

static u_int32_t reference3(const unsigned char *p, u_int32_t n) {
  u_int32_t h = 0;
  while (n-- != 0) h = h * 65599U + *p++;
  return h;
}

int main(void) {
  static unsigned char text[kKeys][kLongest];
  const void *keys[kKeys];
  u_int32_t lens[kKeys];
  u_int32_t values[kKeys];
  const ham_hash_fn fns[] = {__ham_func3, hamhash3};
  int wrong = 0;
  int i, j, f;
  const char *path = hamhash_path();
  for (i = 0; i < kKeys; i++) {
    for (j = 0; j < kLongest; j++) text[i][j] = (unsigned char)(i * 7 + j * 13);
    keys[i] = text[i];
    lens[i] = (u_int32_t)(i % kLongest);
  }
  for (f = 0; f < 2; f++) {
    hamhash_many(fns[f], keys, lens, values, kKeys);
    for (i = 0; i < kKeys; i++) wrong += values[i] != reference3(text[i], lens[i]);
  }
  printf("path %s, %d wrong\n", path, wrong);
  return wrong != 0 || strlen(path) == 0;
}
