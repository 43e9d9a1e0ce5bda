// SPDX-License-Identifier: BSD-2-Clause
// The four key hash functions of the hash access method.  Their values are
// stored in every table built with them, so each must give exactly the value
// of its recurrence, byte by byte, on every host.

#include <cstddef>

#include "hash_ext.h"

// SCCS "what" string.  Nothing refers to it, so "used" keeps the compiler
// from dropping it at higher optimisation levels.  It must be a plain array
// of characters in the object's read-only data for what(1) to find it.
#if defined(__GNUC__)
__attribute__((used))
#endif
// NOLINTNEXTLINE(modernize-avoid-c-arrays)
static const char sccsid[] = "@(#)hash_func.cc\t10.8 (Quillmoth) 4/10/98";

namespace {

// Every step depends on the one before, so a long key costs the latency of
// one step per byte.  The shift forms below keep the parts that do not
// depend on the running value off that chain; opaque() stops the compiler
// from re-associating them back into a longer one.  Without GNU inline
// assembly, or with HAMHASH_NO_ASM, it is plain C++ and the values are
// the same.
inline u_int32_t opaque(u_int32_t v) {
#if defined(__GNUC__) && !defined(HAMHASH_NO_ASM)
  __asm__("" : "+r"(v));
#endif
  return v;
}

inline u_int32_t step2_product(u_int32_t h, u_int8_t c) {
  return 0x63c63cd9U * h + 0x9c39c33dU + c;
}

inline u_int32_t step5(u_int32_t h, u_int8_t c) { return (h * 16777619U) ^ c; }

// One step per byte, indexed from 0 to len as a plain loop is, so that the
// compilers unroll and schedule it as they do that loop.
template <u_int32_t (*step)(u_int32_t, u_int8_t)>
u_int32_t per_byte(const void *key, u_int32_t len) {
  const auto *k = static_cast<const u_int8_t *>(key);
  u_int32_t h = 0;
  for (std::size_t i = 0; i < len; i++) {
    h = step(h, k[i]);
  }
  return h;
}

// Lays the other path out of line, so that the common one runs straight
// through as if the test were not there.  A macro: clang drops the hint
// before it inlines a function that would carry it.
#if defined(__GNUC__)
#define HAMHASH_SELDOM(c) __builtin_expect(static_cast<long>(c), 0L)
#else
#define HAMHASH_SELDOM(c) (c)
#endif

// n * 65599 + c as a multiply and an add: the fewest instructions, so the
// best where independent keys overlap in the processor.
inline u_int32_t step3_product(u_int32_t n, u_int8_t c) { return n * 65599U + c; }

// n * 65599 + c: the two shifts and c - n are independent, so two adds
// follow them (three cycles a byte, not four), at twice the instructions.
inline u_int32_t step3_shift(u_int32_t n, u_int8_t c) {
  return opaque(n << 16) + opaque(n << 6) + opaque(c - n);
}

// h * 33 + c: h << 5 and h + c in parallel, then one add.
inline u_int32_t step4(u_int32_t h, u_int8_t c) { return (h << 5) + opaque(h + c); }

// Duff's device: the first pass enters the eight-step body so that it takes
// the len % 8 bytes at the front (all eight when len % 8 is 0) and every
// later pass a full eight; one loop test per eight bytes.
template <u_int32_t (*step)(u_int32_t, u_int8_t)>
u_int32_t unrolled8(const void *key, u_int32_t len) {
  if (len == 0) {
    return 0;
  }
  const auto *k = static_cast<const u_int8_t *>(key);
  u_int32_t h = 0;
  // Ceiling of len / 8, written so that it cannot wrap near 2^32.
  u_int32_t loop = len / 8 + (len % 8 != 0 ? 1 : 0);
  // clang-format off
  switch (len % 8) {
    case 0:
      do {
        h = step(h, *k++);
        [[fallthrough]];
        case 7: h = step(h, *k++); [[fallthrough]];
        case 6: h = step(h, *k++); [[fallthrough]];
        case 5: h = step(h, *k++); [[fallthrough]];
        case 4: h = step(h, *k++); [[fallthrough]];
        case 3: h = step(h, *k++); [[fallthrough]];
        case 2: h = step(h, *k++); [[fallthrough]];
        case 1: h = step(h, *k++);
      } while (--loop != 0);
  }
  // clang-format on
  return h;
}

}  // namespace

extern "C" {

// Linear congruential: h = h * 0x63c63cd9 + 0x9c39c33d + c.
u_int32_t __ham_func2(const void *key, u_int32_t len) { return per_byte<step2_product>(key, len); }

// n = n * 65599 + c, the sdbm recurrence.  On a short key the chain is short
// and the product form's fewer instructions win; from kLong3 bytes on the
// shift form's shorter chain does.
u_int32_t __ham_func3(const void *key, u_int32_t len) {
  constexpr u_int32_t kLong3 = 32;
  // One test picks the form: len - 1 wraps for the empty key, which the
  // long path returns as 0, so the short path needs no test of len == 0 and
  // costs no more tests than a loop with one form would.
  if (HAMHASH_SELDOM(len - 1 >= kLong3 - 1)) {
    return unrolled8<step3_shift>(key, len);
  }
  return unrolled8<step3_product>(key, len);
}

// h = h * 33 + c, from 0 (not 5381).
u_int32_t __ham_func4(const void *key, u_int32_t len) { return unrolled8<step4>(key, len); }

// FNV-0: h = (h * 16777619) ^ c, from 0; multiply first, then xor.
u_int32_t __ham_func5(const void *key, u_int32_t len) { return per_byte<step5>(key, len); }

}  // extern "C"
