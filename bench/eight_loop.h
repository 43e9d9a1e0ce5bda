// SPDX-License-Identifier: BSD-2-Clause
// The eight-step loop as the design lays it out, step in product form: the
// untuned baseline, and its second copy (baseline_again.cc).
#ifndef HAMHASH_BENCH_EIGHT_LOOP_H
#define HAMHASH_BENCH_EIGHT_LOOP_H

#include <hash_ext.h>

namespace baseline {
namespace {

template <u_int32_t M>
u_int32_t Eight(const void *key, u_int32_t len) {
  if (len == 0) return 0;
  const auto *k = static_cast<const u_int8_t *>(key);
  u_int32_t h = 0;
  u_int32_t loop = len / 8 + (len % 8 != 0 ? 1 : 0);
  // clang-format off
  switch (len % 8) {
    case 0:
      do {
        h = h * M + *k++;
        [[fallthrough]];
        case 7: h = h * M + *k++; [[fallthrough]];
        case 6: h = h * M + *k++; [[fallthrough]];
        case 5: h = h * M + *k++; [[fallthrough]];
        case 4: h = h * M + *k++; [[fallthrough]];
        case 3: h = h * M + *k++; [[fallthrough]];
        case 2: h = h * M + *k++; [[fallthrough]];
        case 1: h = h * M + *k++;
      } while (--loop != 0);
  }
  // clang-format on
  return h;
}

}  // namespace
}  // namespace baseline

#endif
