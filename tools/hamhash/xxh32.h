// SPDX-License-Identifier: BSD-2-Clause
// stats --fill's reference row: XXH32 with seed 0, as libxxhash gives it,
// over a batch of keys.
#ifndef HAMHASH_TOOL_XXH32_H
#define HAMHASH_TOOL_XXH32_H

#include <hamhash.h>

#include <cstddef>
#include <cstdint>

namespace hamhash_cli {

// values[i] = XXH32(keys[i], lens[i], 0) for each of n keys (Keys' layout),
// on the widest path this processor runs.  Only the keys' own bytes are
// read: a key may end where its memory does.
void Xxh32Many(const void *const *keys, const u_int32_t *lens, std::uint32_t *values,
               std::size_t n);

// The paths, each run alone by the tests: plain code, and keys shorter
// than XXH32's 16-byte stripe eight or sixteen at a time in vector lanes
// (x86 only; the longer ones through libxxhash on every path).
enum class Xxh32Path { kPlain, kAvx2, kAvx512 };

// Whether this build and processor run path.
bool Xxh32Runs(Xxh32Path path);

// Xxh32Many on path, which must run.
void Xxh32ManyOn(Xxh32Path path, const void *const *keys, const u_int32_t *lens,
                 std::uint32_t *values, std::size_t n);

}  // namespace hamhash_cli

#endif
