// SPDX-License-Identifier: BSD-2-Clause
// Inside the library, its ground floor: the four functions' index, the
// kernels' shapes, and every path, one per instruction set, with the
// predicate that says whether this processor runs it (the tree's only CPU
// check: tests and tools ask the library) and its single-key and batch
// kernels.  Kernel files include this and the recurrences, never the
// dispatcher.
//
// Adding a path: its kernel files (single_NAME.cc, many_NAME.cc, each
// built with its instruction set's flags, listed in instruction_sets.txt),
// their extern lines and one row of kPaths below.
#ifndef HAMHASH_LIB_PATHS_H
#define HAMHASH_LIB_PATHS_H

#include <cstddef>

#include "hamhash.h"

// CMake adds the vector files (HAMHASH_SIMD) only where they build, and the
// 32- and 64-byte ones (HAMHASH_SIMD_WIDE) only where the stack is aligned
// for them; the code checks the architecture again.
#if defined(HAMHASH_SIMD) && defined(__GNUC__) && defined(__x86_64__)
#define HAMHASH_MANY_X86 1
#if defined(HAMHASH_SIMD_WIDE)
#define HAMHASH_MANY_WIDE 1
#endif
#elif defined(HAMHASH_SIMD) && defined(__GNUC__) && defined(__aarch64__) && !defined(__AARCH64EB__)
#define HAMHASH_MANY_NEON 1
#endif

namespace hamhash_lib {

// The four functions, __ham_func2 .. __ham_func5, as an index: hamhash.h's.
enum Func : int {
  kFunc2 = HAMHASH_FUNC2,
  kFunc3 = HAMHASH_FUNC3,
  kFunc4 = HAMHASH_FUNC4,
  kFunc5 = HAMHASH_FUNC5,
  kFuncs = HAMHASH_FUNCS
};

// Keys shorter than this take the plain loop, before any path: on them the
// blocks' set-up costs more than it saves.
constexpr u_int32_t kShort = 16;

using SingleFn = u_int32_t (*)(const void *key, u_int32_t len);

// fn[kFunc2 .. kFunc4], for keys of kShort bytes and more.  func5 cannot be
// cut into blocks: it is one chain, and a path's own kernel for it belongs
// here in the form that also continues a key in pieces,
// u_int32_t (*)(u_int32_t h, const unsigned char *p, size_t n).
struct Single {
  SingleFn fn[kFunc5];
};

extern const Single kSinglePortable;
#if defined(HAMHASH_MANY_X86)
extern const Single kSingleSse2;
extern const Single kSingleSse41;
#if defined(HAMHASH_MANY_WIDE)
extern const Single kSingleAvx2;
extern const Single kSingleAvx512;
#endif
#endif
#if defined(HAMHASH_MANY_NEON)
extern const Single kSingleNeon;
#endif

}  // namespace hamhash_lib

namespace hamhash_batch {

using Kernel = void (*)(const void *const *keys, const u_int32_t *lens, u_int32_t *values,
                        size_t n);

// kernel[kFunc2 .. kFunc5].
struct Kernels {
  Kernel kernel[hamhash_lib::kFuncs];
};

extern const Kernels kPortable;
#if defined(HAMHASH_MANY_X86)
extern const Kernels kSse2;
#if defined(HAMHASH_MANY_WIDE)
extern const Kernels kAvx2;
#endif
#endif
#if defined(HAMHASH_MANY_NEON)
extern const Kernels kNeon;
#endif

}  // namespace hamhash_batch

namespace hamhash_lib {

struct Path {
  const char *name;
  bool (*runs)();  // after __builtin_cpu_init()
  const Single *single;
  const hamhash_batch::Kernels *many;
};

// The paths, widest first, portable last.  Only dispatch.cc, built with no
// instruction set's flags, compiles the rows' predicates.
#if defined(HAMHASH_PATH_TABLE)
// NOLINTBEGIN(readability-implicit-bool-conversion): inside the builtins
inline constexpr Path kPaths[] = {
#if defined(HAMHASH_MANY_WIDE)
    {"avx512",
     [] {
       return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
              __builtin_cpu_supports("avx512vl");
     },
     &kSingleAvx512, &hamhash_batch::kAvx2},
    {"avx2", [] { return __builtin_cpu_supports("avx2") != 0; }, &kSingleAvx2,
     &hamhash_batch::kAvx2},
#endif
#if defined(HAMHASH_MANY_X86)
    {"sse41", [] { return __builtin_cpu_supports("sse4.1") != 0; }, &kSingleSse41,
     &hamhash_batch::kSse2},
    {"sse2", [] { return true; }, &kSingleSse2, &hamhash_batch::kSse2},
#endif
#if defined(HAMHASH_MANY_NEON)
    {"neon", [] { return true; }, &kSingleNeon, &hamhash_batch::kNeon},
#endif
    {"portable", [] { return true; }, &kSinglePortable, &hamhash_batch::kPortable},
};
// NOLINTEND(readability-implicit-bool-conversion)
#endif

}  // namespace hamhash_lib

#endif
