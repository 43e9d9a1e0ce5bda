// SPDX-License-Identifier: BSD-2-Clause
// Inside the library: the batch kernels of each instruction set, one set of
// four (__ham_func2 .. __ham_func5) per path, picked once at run time.
#ifndef HAMHASH_LIB_MANY_H
#define HAMHASH_LIB_MANY_H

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

namespace hamhash_batch {

using Kernel = void (*)(const void *const *keys, const u_int32_t *lens, u_int32_t *values,
                        size_t n);

// kernel[0] is __ham_func2's, kernel[3] __ham_func5's.
struct Kernels {
  Kernel kernel[4];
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

#endif
