// SPDX-License-Identifier: BSD-2-Clause
#include "hamhash.h"

// Returns the version fixed when the library was compiled, whichever header its caller used.
extern "C" const char *hamhash_version(void) { return HAMHASH_VERSION_STRING; }
