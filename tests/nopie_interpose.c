/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * A program that defines its own __ham_func3, built and linked as
 * nopie_many.c is: hamhash_many must call the program's function, not run
 * the library's kernel.
 */
#include <hamhash.h>
#include <stdio.h>

enum { kKeys = 16 };

u_int32_t __ham_func3(const void *key, u_int32_t len) {
  (void)key;
  return len * 7U + 1U;
}

int main(void) {
  static const char text[] = "the program's own function";
  const void *keys[kKeys];
  u_int32_t lens[kKeys];
  u_int32_t values[kKeys];
  int wrong = 0;
  int i;
  for (i = 0; i < kKeys; i++) {
    keys[i] = text;
    lens[i] = (u_int32_t)i;
  }
  hamhash_many(__ham_func3, keys, lens, values, kKeys);
  for (i = 0; i < kKeys; i++) wrong += values[i] != lens[i] * 7U + 1U;
  printf("%d wrong\n", wrong);
  return wrong != 0;
}
