// SPDX-License-Identifier: BSD-2-Clause
// The single-key kernel in plain C++, which runs everywhere, big-endian
// hosts included.
#include "ops_portable.h"
#include "single_kernel.h"

namespace hamhash_single {
namespace {

// Long keys in eight chains of one lane each, plain integers that no
// compiler takes for vectors; keys of up to 64 bytes in four lanes, which
// they may.  (cppcheck takes members that only the kernel's templates read
// for unused.)
struct Portable : hamhash_ops::Lanes<1> {
  // cppcheck-suppress unusedStructMember
  static constexpr size_t kBlocks = 8;
  template <size_t n>
  using Halves = hamhash_ops::Lanes<4>;
  // cppcheck-suppress unusedStructMember
  static constexpr bool kQuads = false;
};

}  // namespace
}  // namespace hamhash_single

const hamhash_lib::Single hamhash_lib::kSinglePortable =
    hamhash_single::singles<hamhash_single::Portable>();
