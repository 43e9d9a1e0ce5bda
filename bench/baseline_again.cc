// SPDX-License-Identifier: BSD-2-Clause
// The baselines once more, in a translation unit of its own: the same
// machine code as plain2, eight3, eight4 and plain5 at other addresses, the
// bench's measure of what placement alone does to a cell.
#include "baselines.h"
#include "eight_loop.h"
#include "reference.h"

namespace baseline {

u_int32_t again2(const void *key, u_int32_t len) {
  return ref::func2(static_cast<const unsigned char *>(key), len);
}
u_int32_t again5(const void *key, u_int32_t len) {
  return ref::func5(static_cast<const unsigned char *>(key), len);
}
u_int32_t again3(const void *key, u_int32_t len) { return Eight<65599>(key, len); }
u_int32_t again4(const void *key, u_int32_t len) { return Eight<33>(key, len); }

}  // namespace baseline
