// SPDX-License-Identifier: BSD-2-Clause
// The choice of func5's kernel: by the path, and by what else the
// processor has, as the paths' names do not say it (AVX2 comes with and
// without VPCLMULQDQ, NEON with and without PMULL).
#include "func5.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "dispatch.h"

#if defined(HAMHASH_FUNC5_NEON) && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace hamhash_func5 {
namespace {

// The chain alone: no length reaches its from, and its fn is the chain
// all the same, so that no kernel's fn is null.
const Kernel kChain = {"chain", hamhash_rec::steps5, ~size_t{0}, ~0U};

std::atomic<const Kernel *> chosen{nullptr};

// NOLINTBEGIN(readability-implicit-bool-conversion): inside the builtins
const Kernel *pick() {
  const char *path = hamhash_lib::path().name;
#if defined(HAMHASH_FUNC5_X86)
  const bool clmul = std::getenv("HAMHASH_NO_CLMUL") == nullptr &&
                     __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("pclmul");
  if (std::strcmp(path, "avx512") == 0 && clmul && kAvx512 != nullptr &&
      __builtin_cpu_supports("gfni") && __builtin_cpu_supports("avx512vbmi")) {
    return kAvx512;
  }
  if (std::strcmp(path, "avx512") == 0 || std::strcmp(path, "avx2") == 0) {
    return clmul && kAvx2Clmul != nullptr ? kAvx2Clmul : kAvx2;
  }
#elif defined(HAMHASH_FUNC5_NEON)
  if (std::strcmp(path, "neon") == 0) {
#if defined(__linux__)
    const bool pmull = std::getenv("HAMHASH_NO_CLMUL") == nullptr &&
                       (getauxval(AT_HWCAP) & HWCAP_PMULL) != 0 && kNeonPmull != nullptr;
#else
    const bool pmull = false;  // no check of the processor here
#endif
    return pmull ? kNeonPmull : kNeon;
  }
#endif
  static_cast<void>(path);
  return &kChain;
}
// NOLINTEND(readability-implicit-bool-conversion)

}  // namespace

// Threads that make their first call at once each pick the same kernel.
const Kernel &kernel() {
  const Kernel *k = chosen.load(std::memory_order_acquire);
  if (k == nullptr) {
    k = pick();
    chosen.store(k, std::memory_order_release);
  }
  return *k;
}

namespace {

// Fixed when the library is loaded, with the path (dispatch.cc): a first
// long key, later and perhaps in one of many threads, reads no environment.
[[maybe_unused]] const Kernel &kLoaded = kernel();

}  // namespace

u_int32_t longer(u_int32_t h, const u_int8_t *k, size_t len) {
  const Kernel &use = kernel();
  return len < use.from ? hamhash_rec::steps5(h, k, len) : use.fn(h, k, len);
}

}  // namespace hamhash_func5
