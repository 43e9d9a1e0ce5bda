// SPDX-License-Identifier: BSD-2-Clause
// The single-key kernel on SSE4.1: SSE2's lanes, with a 32-bit multiply and
// a widening load of four bytes.  Built with -msse4.1 and only called where
// the processor has it.
#include "single_kernel.h"

#if defined(HAMHASH_MANY_X86)
#include "ops_sse41.h"

namespace hamhash_single {
namespace {

struct Sse41 : hamhash_ops::Sse41 {
  // cppcheck-suppress unusedStructMember
  static constexpr size_t kBlocks = 8;
  // cppcheck-suppress unusedStructMember
  static constexpr bool kQuads = true;
};

}  // namespace
}  // namespace hamhash_single

const hamhash_lib::Single hamhash_lib::kSingleSse41 =
    hamhash_single::singles<hamhash_single::Sse41>();
#endif
