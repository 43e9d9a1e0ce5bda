// SPDX-License-Identifier: BSD-2-Clause
// The choice of path, once per process, and how the batch call knows the
// four functions when a program hands it one.
#include "dispatch.h"

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#endif

namespace hamhash_lib {

std::atomic<const Path *> chosen{nullptr};

namespace {

// func k's two functions: __ham_func and hamhash.
const ham_hash_fn kOwn[4][2] = {
    {__ham_func2, hamhash2},
    {__ham_func3, hamhash3},
    {__ham_func4, hamhash4},
    {__ham_func5, hamhash5},
};
const char *const kNames[4][2] = {
    {"__ham_func2", "hamhash2"},
    {"__ham_func3", "hamhash3"},
    {"__ham_func4", "hamhash4"},
    {"__ham_func5", "hamhash5"},
};

// The addresses that stand for the library's own functions: kOwn's where
// it is the library's (a program may define the name itself, and then the
// library's references find the program's function), and the address the
// program sees where that is another (seen).  Null where there is none.
// Every thread that picks stores the same values, before the path is
// published.
std::atomic<ham_hash_fn> mine[4][2];
std::atomic<ham_hash_fn> seen[4][2];

#if defined(__GLIBC__)
void *object_of(const void *address) {
  Dl_info info;
  void *map = nullptr;
  return dladdr1(address, &info, &map, RTLD_DL_LINKMAP) != 0 ? map : nullptr;
}

// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): functions' addresses
bool in_library(ham_hash_fn fn) {
  void *library = object_of(reinterpret_cast<const void *>(&pick));
  return library != nullptr && object_of(reinterpret_cast<const void *>(fn)) == library;
}
// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)

// A library linked -Bsymbolic-functions takes its functions' addresses
// from itself, while a program built without PIE takes them from its own
// PLT stubs, which the global scope then gives as the functions' addresses.
// Such a stub calls the first definition in the global scope after the
// program: the library's, unless an object loaded before it defines the
// name too (LD_PRELOAD).  Only a stub that stands for the library's
// function is taken: a definition of the program's own, or one that an
// earlier object may supply, keeps its calls.
ham_hash_fn as_seen(const char *name, ham_hash_fn own) {
  void *global = dlsym(RTLD_DEFAULT, name);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): a symbol's address
  const auto fn = reinterpret_cast<ham_hash_fn>(global);
  if (global == nullptr || fn == own) {
    return nullptr;
  }
  Dl_info info;
  void *entry = nullptr;
  if (dladdr1(global, &info, &entry, RTLD_DL_SYMENT) == 0 || entry == nullptr ||
      static_cast<const ElfW(Sym) *>(entry)->st_shndx != SHN_UNDEF) {
    return nullptr;
  }
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): a function's address
  void *own_map = object_of(reinterpret_cast<const void *>(own));
  void *program = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
  link_map *map = nullptr;
  if (program == nullptr || dlinfo(program, RTLD_DI_LINKMAP, &map) != 0) {
    return nullptr;
  }
  dlclose(program);
  for (map = map->l_next; map != nullptr && map != own_map; map = map->l_next) {
    void *object = dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD);
    if (object == nullptr) {
      continue;
    }
    void *defined = dlsym(object, name);
    dlclose(object);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): a symbol's address
    if (defined != nullptr && reinterpret_cast<ham_hash_fn>(defined) != own) {
      return nullptr;
    }
  }
  return map == own_map ? fn : nullptr;
}
#else
bool in_library(ham_hash_fn) { return true; }
ham_hash_fn as_seen(const char *, ham_hash_fn) { return nullptr; }
#endif

const Path kPaths[] = {
#if defined(HAMHASH_MANY_X86)
#if defined(HAMHASH_MANY_WIDE)
    {"avx512", &kSingleAvx512, &hamhash_batch::kAvx2},
    {"avx2", &kSingleAvx2, &hamhash_batch::kAvx2},
#endif
    {"sse41", &kSingleSse41, &hamhash_batch::kSse2},
    {"sse2", &kSingleSse2, &hamhash_batch::kSse2},
#endif
#if defined(HAMHASH_MANY_NEON)
    {"neon", &kSingleNeon, &hamhash_batch::kNeon},
#endif
    {"portable", &kSinglePortable, &hamhash_batch::kPortable},
};

// NOLINTBEGIN(readability-implicit-bool-conversion): inside the builtins
bool runs(const Path &p) {
#if defined(HAMHASH_MANY_X86)
  if (std::strcmp(p.name, "avx512") == 0) {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl");
  }
  if (std::strcmp(p.name, "avx2") == 0) {
    return __builtin_cpu_supports("avx2");
  }
  if (std::strcmp(p.name, "sse41") == 0) {
    return __builtin_cpu_supports("sse4.1");
  }
#endif
  static_cast<void>(p);
  return true;
}
// NOLINTEND(readability-implicit-bool-conversion)

}  // namespace

// The widest path this processor runs.  HAMHASH_PATH (or the older
// HAMHASH_MANY_PATH) forces one that it can run, for testing; a name it
// cannot run, or does not know, leaves the widest.
const Path *pick() {
#if defined(HAMHASH_MANY_X86)
  __builtin_cpu_init();
#endif
  for (int f = 0; f < 4; f++) {
    for (int i = 0; i < 2; i++) {
      const bool ours = in_library(kOwn[f][i]);
      mine[f][i].store(ours ? kOwn[f][i] : nullptr, std::memory_order_relaxed);
      seen[f][i].store(ours ? as_seen(kNames[f][i], kOwn[f][i]) : nullptr,
                       std::memory_order_relaxed);
    }
  }
  const char *forced = std::getenv("HAMHASH_PATH");
  if (forced == nullptr) {
    forced = std::getenv("HAMHASH_MANY_PATH");
  }
  for (const Path &p : kPaths) {
    if (forced != nullptr && std::strcmp(forced, p.name) == 0 && runs(p)) {
      return &p;
    }
  }
  for (const Path &p : kPaths) {
    if (runs(p)) {
      return &p;
    }
  }
  return &kPaths[sizeof kPaths / sizeof kPaths[0] - 1];
}

int recognise(ham_hash_fn fn) {
  if (fn == nullptr) {
    return -1;
  }
  path();
  for (int f = 0; f < 4; f++) {
    for (int i = 0; i < 2; i++) {
      if (fn == mine[f][i].load(std::memory_order_relaxed) ||
          fn == seen[f][i].load(std::memory_order_relaxed)) {
        return f;
      }
    }
  }
  return -1;
}

}  // namespace hamhash_lib
