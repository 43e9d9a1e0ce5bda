// SPDX-License-Identifier: BSD-2-Clause
#include "baselines.h"
#include "eight_loop.h"

namespace baseline {

// A 13-byte key enters at case 5 and takes two rounds, 5 bytes then 8.
u_int32_t eight3(const void *key, u_int32_t len) { return Eight<65599>(key, len); }
u_int32_t eight4(const void *key, u_int32_t len) { return Eight<33>(key, len); }

}  // namespace baseline
