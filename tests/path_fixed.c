/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The path is fixed when the library is loaded: a first call that needs no
 * path (a short key), then a change of HAMHASH_PATH, leave the path that
 * the environment named at the start (argv[1]), as the library then reads
 * it.  Built with HAMHASH_TEST_DLOPEN, the program loads the library
 * (argv[2]) itself, and a library unloaded and loaded again reads the
 * environment again.
 */
#define _POSIX_C_SOURCE 200112L
#include <hamhash.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if defined(HAMHASH_TEST_DLOPEN)
#include <dlfcn.h>
#endif

typedef const char *(*path_fn)(void);

static int expect(const char *what, const char *path, const char *want) {
  printf("%s: path %s\n", what, path);
  if (strcmp(path, want) != 0) {
    printf("%s: wrong, want %s\n", what, want);
    return 1;
  }
  return 0;
}

int main(int argc, char **argv) {
  int wrong = 0;
  if (argc < 2) return 2;
#if defined(HAMHASH_TEST_DLOPEN)
  {
    void *library;
    ham_hash_fn hash2;
    path_fn path;
    if (argc < 3 || (library = dlopen(argv[2], RTLD_NOW)) == NULL) return 2;
    *(void **)&hash2 = dlsym(library, "hamhash2");
    *(void **)&path = dlsym(library, "hamhash_path");
    (void)hash2("ab", 2);
    setenv("HAMHASH_PATH", "portable", 1);
    wrong += expect("after a short key and a new HAMHASH_PATH", path(), argv[1]);
    dlclose(library);
    if ((library = dlopen(argv[2], RTLD_NOW)) == NULL) return 2;
    *(void **)&path = dlsym(library, "hamhash_path");
    wrong += expect("loaded again", path(), "portable");
    dlclose(library);
  }
#else
  const void *keys[] = {"ab", "c"};
  const u_int32_t lens[] = {2, 1};
  u_int32_t values[2];
  /* Each call that takes no path, first. */
  values[0] = hamhash2("ab", 2) ^ hamhash3("ab", 2) ^ hamhash4("ab", 2) ^ hamhash5("ab", 2);
  values[1] = hamhash_update3(0, "ab", 2) ^ hamhash_update5(0, "ab", 2);
  setenv("HAMHASH_PATH", "portable", 1);
  hamhash_many(__ham_func3, keys, lens, values, 2);
  hamhash_many2(keys, lens, values, 2);
  wrong += expect("after short keys and a new HAMHASH_PATH", hamhash_path(), argv[1]);
#endif
  return wrong != 0;
}
