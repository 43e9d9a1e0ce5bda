// SPDX-License-Identifier: BSD-2-Clause
// How hamhash_many knows the four functions by the address a program built
// without PIE has for them.  Only the shared library looks (CMake defines
// HAMHASH_SHARED_LIBRARY for it): in a program linked with the static one
// every address of ours is kOwnFns', and its link then takes in no dl call
// (nor glibc's warning about dlopen in a static program).
#include "dispatch.h"

#if defined(HAMHASH_SHARED_LIBRARY) && defined(__GLIBC__) && defined(__ELF__)
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

namespace hamhash_lib {
namespace {

const char *const kNames[kFuncs][2] = {
    {"__ham_func2", "hamhash2"},
    {"__ham_func3", "hamhash3"},
    {"__ham_func4", "hamhash4"},
    {"__ham_func5", "hamhash5"},
};

// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): symbols' addresses
link_map *object_of(const void *address) {
  Dl_info info;
  void *map = nullptr;
  return dladdr1(address, &info, &map, RTLD_DL_LINKMAP) != 0 ? static_cast<link_map *>(map)
                                                             : nullptr;
}

// A program built without PIE takes the address of a library's function
// from its own PLT stub, and the global scope then gives the stub's
// address as the function's, to everyone who asks.  The stub calls the
// first definition in the global scope after the program: ours, unless an
// object loaded before the library defines the name too (LD_PRELOAD).
// Only such a stub stands for our function: a program's own definition is
// no stub, and keeps its calls.  Null where the program's view of name is
// no stub of ours.
ham_hash_fn stub_of_ours(const char *name, ham_hash_fn own) {
  void *global = dlsym(RTLD_DEFAULT, name);
  Dl_info info;
  void *entry = nullptr;
  if (global == nullptr || dladdr1(global, &info, &entry, RTLD_DL_SYMENT) == 0 ||
      entry == nullptr || static_cast<const ElfW(Sym) *>(entry)->st_shndx != SHN_UNDEF) {
    return nullptr;
  }
  link_map *map = object_of(global);
  link_map *const library = object_of(reinterpret_cast<const void *>(own));
  for (map = map != nullptr ? map->l_next : nullptr; map != nullptr && map != library;
       map = map->l_next) {
    void *object = dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD);
    if (object == nullptr) {
      continue;
    }
    void *defined = dlsym(object, name);
    dlclose(object);
    if (defined != nullptr && reinterpret_cast<ham_hash_fn>(defined) != own) {
      return nullptr;
    }
  }
  return map == library ? reinterpret_cast<ham_hash_fn>(global) : nullptr;
}
// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)

// The stubs of kOwnFns' names, looked up at the first call of hamhash_many
// that is handed an address none of kOwnFns'.  Threads that look up at once
// store the same values.
std::atomic<ham_hash_fn> stubs[kFuncs][2];
std::atomic<bool> looked_up{false};

}  // namespace

int stub_of(ham_hash_fn fn) {
  if (!looked_up.load(std::memory_order_acquire)) {
    for (int f = kFunc2; f < kFuncs; f++) {
      for (int i = 0; i < 2; i++) {
        stubs[f][i].store(stub_of_ours(kNames[f][i], kOwnFns[f][i]), std::memory_order_relaxed);
      }
    }
    looked_up.store(true, std::memory_order_release);
  }
  for (int f = kFunc2; f < kFuncs; f++) {
    for (const std::atomic<ham_hash_fn> &stub : stubs[f]) {
      if (fn == stub.load(std::memory_order_relaxed)) {
        return f;
      }
    }
  }
  return -1;
}

}  // namespace hamhash_lib
#else
int hamhash_lib::stub_of(ham_hash_fn /*fn*/) { return -1; }
#endif
