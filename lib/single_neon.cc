// SPDX-License-Identifier: BSD-2-Clause
// The single-key kernel on NEON, which every 64-bit ARM processor has: four
// lanes, four blocks a round.
#include "single_kernel.h"

#if defined(HAMHASH_MANY_NEON)
#include "ops_neon.h"

namespace hamhash_single {
namespace {

struct Neon : hamhash_ops::Neon {
  static constexpr size_t kBlocks = 4;
  static constexpr bool kQuads = false;
};

}  // namespace
}  // namespace hamhash_single

const hamhash_lib::Single hamhash_lib::kSingleNeon =
    hamhash_single::singles<hamhash_single::Neon>();
#endif
