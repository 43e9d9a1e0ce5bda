// SPDX-License-Identifier: BSD-2-Clause
// The single-key kernel on AVX2: eight lanes, eight blocks a round.  Built
// with -mavx2 and only called where the processor has it.
#include "single_kernel.h"

#if defined(HAMHASH_MANY_WIDE)
#include "ops_avx2.h"

namespace hamhash_single {
namespace {

struct Avx2 : hamhash_ops::Avx2 {
  // cppcheck-suppress unusedStructMember
  static constexpr size_t kBlocks = 8;
  // cppcheck-suppress unusedStructMember
  static constexpr bool kQuads = true;
};

}  // namespace
}  // namespace hamhash_single

const hamhash_lib::Single hamhash_lib::kSingleAvx2 =
    hamhash_single::singles<hamhash_single::Avx2>();
#endif
