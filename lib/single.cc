// SPDX-License-Identifier: BSD-2-Clause
// The four functions at the processor's speed.  For now each forwards to
// the module's own function; the block kernels replace these.
#include "hamhash.h"

extern "C" {

u_int32_t hamhash2(const void *key, u_int32_t len) { return __ham_func2(key, len); }
u_int32_t hamhash3(const void *key, u_int32_t len) { return __ham_func3(key, len); }
u_int32_t hamhash4(const void *key, u_int32_t len) { return __ham_func4(key, len); }
u_int32_t hamhash5(const void *key, u_int32_t len) { return __ham_func5(key, len); }
const char *hamhash_path(void) { return "portable"; }

}  // extern "C"
