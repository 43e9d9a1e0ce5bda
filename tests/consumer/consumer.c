/* SPDX-License-Identifier: BSD-2-Clause */
/* Built against an installed hamhash through pkg-config. */
#include <hash_ext.h>
#include <stdio.h>

int main(void) {
  printf("%08lx\n", (unsigned long)__ham_func5("abc", 3));
  return 0;
}
