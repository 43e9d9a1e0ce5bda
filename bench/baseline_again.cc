// The untuned loop once more, in a translation unit of its own: the same
// machine code as eight3 and eight4 at another address, the bench's measure
// of what placement alone does to a cell.
#include "baselines.h"
#include "eight_loop.h"

namespace baseline {

u_int32_t again3(const void *key, u_int32_t len) { return Eight<65599>(key, len); }
u_int32_t again4(const void *key, u_int32_t len) { return Eight<33>(key, len); }

}  // namespace baseline
