// Built against an installed hamhash through find_package(hamhash CONFIG).
#include <hash_ext.h>

#include <cstdio>

int main() {
  ham_hash_fn f = __ham_func3;
  std::printf("%08lx\n", static_cast<unsigned long>(f("abc", 3)));
  return 0;
}
