/* SPDX-License-Identifier: BSD-2-Clause */
/* Prints the four key hash values of each argument, taken as a key of its
 * bytes without the terminating NUL. */
#include <hash_ext.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
  static const ham_hash_fn funcs[] = {__ham_func2, __ham_func3, __ham_func4, __ham_func5};
  int i;
  size_t f;

  for (i = 1; i < argc; i++) {
    u_int32_t len = (u_int32_t)strlen(argv[i]);
    for (f = 0; f < sizeof funcs / sizeof funcs[0]; f++)
      printf("%08lx ", (unsigned long)funcs[f](argv[i], len));
    printf(" %s\n", argv[i]);
  }
  return ferror(stdout) || fflush(stdout) != 0 ? 1 : 0;
}
