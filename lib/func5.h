// SPDX-License-Identifier: BSD-2-Clause
// Inside the library: func5's kernels, which take len bytes at p on from a
// running value h (func5_kernel.h says how), and the one this process uses.
#ifndef HAMHASH_LIB_FUNC5_H
#define HAMHASH_LIB_FUNC5_H

#include <cstddef>

#include "recurrence.h"

// As many.h: CMake adds the vector files where they build.
#if defined(HAMHASH_SIMD_WIDE) && defined(__GNUC__) && defined(__x86_64__)
#define HAMHASH_FUNC5_X86 1
#elif defined(HAMHASH_SIMD) && defined(__GNUC__) && defined(__aarch64__) && !defined(__AARCH64EB__)
#define HAMHASH_FUNC5_NEON 1
#endif

namespace hamhash_func5 {

using Fn = u_int32_t (*)(u_int32_t h, const u_int8_t *p, size_t len);

// A kernel, the length from which it is faster than the chain, and the
// length from which the batch call takes a key alone through it rather
// than in a lane beside others; lengths no key reaches where the chain is
// all there is.
struct Kernel {
  const char *name;
  Fn fn;
  size_t from;
  u_int32_t alone;
};

#if defined(HAMHASH_FUNC5_X86)
// Null where its file was built without the instruction sets it needs.
extern const Kernel *const kAvx2;
extern const Kernel *const kAvx2Clmul;
extern const Kernel *const kAvx512;
#elif defined(HAMHASH_FUNC5_NEON)
extern const Kernel *const kNeon;
extern const Kernel *const kNeonPmull;
#endif

// No kernel is faster than the chain below this length (kernel_from()
// checks each), so shorter pieces take the chain without asking which
// kernel runs: no call and no frame on a short key.
constexpr size_t kChainBelow = 128;

// The kernel for this process's path and processor, chosen when the
// library is loaded (or at a call from a static initializer that runs
// first).  HAMHASH_NO_CLMUL (set, to anything) leaves out the kernels with
// carry-less multiplies, so that the others can be tested where the
// processor has them.
const Kernel &kernel();

// update() from kChainBelow bytes: the kernel where it is faster, else the
// chain.
u_int32_t longer(u_int32_t h, const u_int8_t *k, size_t len);

// Internal linkage, as in recurrence.h: the batch kernels' files include
// this with their own instruction sets.
namespace {  // NOLINT(cert-dcl59-cpp,google-build-namespaces): see above

// Short pieces, and paths without a kernel, keep the chain.
inline u_int32_t update(u_int32_t h, const void *data, size_t len) {
  const auto *k = static_cast<const u_int8_t *>(data);
  // One test: the empty piece wraps to longer(), which gives h.
  return len - 1 < kChainBelow - 1 ? hamhash_rec::steps5(h, k, len) : longer(h, k, len);
}

}  // namespace

}  // namespace hamhash_func5

#endif
