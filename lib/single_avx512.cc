// SPDX-License-Identifier: BSD-2-Clause
// The single-key kernel on AVX-512: sixteen lanes, eight blocks a round.
// Built with -mavx512f -mavx512bw -mavx512vl and only called where the
// processor has all three.
#include <type_traits>

#include "single_kernel.h"

#if defined(HAMHASH_MANY_WIDE)
#include "ops_avx512.h"

namespace hamhash_single {
namespace {

struct Avx512 : hamhash_ops::Avx512 {
  // cppcheck-suppress unusedStructMember
  static constexpr size_t kBlocks = 8;
  // Keys of up to 32 bytes on AVX2's eight lanes: two multiplies of 256
  // bits, whose sum crosses one half where one of 512 bits crosses two
  // (32 B chained: 0.83-0.88x the time).  From 33 bytes the 512-bit multiplies,
  // half as many: on AVX2's lanes 64 B chained took 0.9-0.95x the time, but
  // 1.4-1.5x in a page of keys, its loads twice as many.
  template <size_t n>
  using Halves = std::conditional_t<n == 16, hamhash_ops::Avx2, hamhash_ops::Avx512>;
  // cppcheck-suppress unusedStructMember
  static constexpr bool kQuads = true;
};

}  // namespace
}  // namespace hamhash_single

const hamhash_lib::Single hamhash_lib::kSingleAvx512 =
    hamhash_single::singles<hamhash_single::Avx512>();
#endif
