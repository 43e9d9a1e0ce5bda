// SPDX-License-Identifier: BSD-2-Clause
// Built against an installed hamhash, through find_package(hamhash CONFIG)
// and through pkg-config: the C declarations and the C++ front.
#include <cstdio>
#include <hamhash.hpp>

static_assert(hamhash::func3("abc") == 0x3025f862U);

int main() {
  ham_hash_fn f = __ham_func3;
  if (f("abc", 3) != hamhash::hash3{}("abc")) return 1;
  std::printf("%08lx\n", static_cast<unsigned long>(hamhash::func3("abc")));
  return 0;
}
