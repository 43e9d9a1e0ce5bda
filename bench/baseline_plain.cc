// SPDX-License-Identifier: BSD-2-Clause
// The plain loops are the tests' reference definitions, given the library's
// shape.
#include "baselines.h"
#include "reference.h"

namespace baseline {
namespace {

template <std::uint32_t (*Loop)(const unsigned char *, std::size_t)>
u_int32_t Plain(const void *key, u_int32_t len) {
  return Loop(static_cast<const unsigned char *>(key), len);
}

}  // namespace

u_int32_t plain2(const void *key, u_int32_t len) { return Plain<ref::func2>(key, len); }
u_int32_t plain3(const void *key, u_int32_t len) { return Plain<ref::func3>(key, len); }
u_int32_t plain4(const void *key, u_int32_t len) { return Plain<ref::func4>(key, len); }
u_int32_t plain5(const void *key, u_int32_t len) { return Plain<ref::func5>(key, len); }

}  // namespace baseline
