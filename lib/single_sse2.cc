// SPDX-License-Identifier: BSD-2-Clause
// The single-key kernel on SSE2, which every x86-64 processor has: four
// lanes, eight blocks a round.
#include "single_kernel.h"

#if defined(HAMHASH_MANY_X86)
#include "ops_sse2.h"

namespace hamhash_single {
namespace {

struct Sse2 : hamhash_ops::Sse2 {
  // cppcheck-suppress unusedStructMember
  static constexpr size_t kBlocks = 8;
  // Four of its slow 32-bit multiplies become one.
  // cppcheck-suppress unusedStructMember
  static constexpr bool kQuads = true;
};

}  // namespace
}  // namespace hamhash_single

const hamhash_lib::Single hamhash_lib::kSingleSse2 =
    hamhash_single::singles<hamhash_single::Sse2>();
#endif
