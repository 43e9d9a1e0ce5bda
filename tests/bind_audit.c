/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * An LD_AUDIT module that counts the calls reaching __ham_func3 and
 * hamhash3 through a PLT: run with LD_BIND_NOT=1, every such call is bound
 * again, so each one passes here; lookups by dlsym are no calls.  It
 * prints the count at exit.
 */
#define _GNU_SOURCE
#include <link.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static unsigned long calls;

unsigned int la_version(unsigned int version) {
  return version < LAV_CURRENT ? version : LAV_CURRENT;
}

unsigned int la_objopen(struct link_map *map, Lmid_t lmid, uintptr_t *cookie) {
  (void)map;
  (void)lmid;
  (void)cookie;
  return LA_FLG_BINDTO | LA_FLG_BINDFROM;
}

uintptr_t la_symbind64(Elf64_Sym *sym, unsigned int ndx, uintptr_t *refcook, uintptr_t *defcook,
                       unsigned int *flags, const char *symname) {
  (void)ndx;
  (void)refcook;
  (void)defcook;
  if ((*flags & LA_SYMB_DLSYM) == 0 &&
      (strcmp(symname, "__ham_func3") == 0 || strcmp(symname, "hamhash3") == 0))
    calls++;
  return sym->st_value;
}

__attribute__((destructor)) static void report(void) {
  fprintf(stderr, "calls through the PLT: %lu\n", calls);
}
