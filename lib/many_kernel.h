// SPDX-License-Identifier: BSD-2-Clause
// The batch kernel, one key per lane of a vector type V (each instruction
// set's file gives its own V, many.cc the plain C++ one).
//
// Keys of up to 32 bytes go in whole groups: each right-aligned behind zero
// bytes in one or two 16-byte blocks, the blocks transposed so that a
// register holds byte j of every key, and stepped once for all.  Longer keys
// go through lanes: a round gives every lane 16 bytes of its key, the first
// round the key's first (len - 1) % 16 + 1 bytes right-aligned, and a lane
// whose key ends writes its value and takes the next key.  Zero bytes in
// front leave __ham_func3 .. __ham_func5 at their start of 0; __ham_func2
// adds its addend at every byte, so its lane starts at the value that those
// zero steps take to 0 (a group's lanes take it at the end instead).  Only
// the keys' bytes are read: full blocks with one load, the first with loads
// inside the key, shifted into place, or, where a group's keys lie back to
// back, as the 16 bytes before the key's end, masked.
//
// Everything here has internal linkage: each file compiles it with its own
// instruction set, and one shared copy picked by the linker could run AVX2
// code on a processor without it.
#ifndef HAMHASH_LIB_MANY_KERNEL_H
#define HAMHASH_LIB_MANY_KERNEL_H

#include <cstdint>
#include <cstring>

#include "func5.h"
#include "own.h"
#include "paths.h"
#include "recurrence.h"

namespace hamhash_batch {
namespace {  // NOLINT(cert-dcl59-cpp,google-build-namespaces): see above

using u64 = std::uint64_t;

// For the code that places a key in its lane and the steps, which the
// compilers would otherwise call, spilling the vector registers around it.
#if defined(__GNUC__)
#define HAMHASH_BATCH_INLINE inline __attribute__((always_inline))
#else
#define HAMHASH_BATCH_INLINE inline
#endif

using hamhash_rec::le32;
using hamhash_rec::le64;

// A 16-byte block as two words: lo holds bytes 0 to 7, hi 8 to 15, byte j
// of each at bits 8j.
struct Block {
  u64 lo, hi;
};

// The len (0 to 16) bytes at k at the end of a block, zeros before them.
// Overlapping loads that stay inside the key cover every length.
HAMHASH_BATCH_INLINE Block right_aligned(const u_int8_t *k, u_int32_t len) {
  if (len > 8) {
    return {le64(k) << (8 * (16 - len)), le64(k + len - 8)};
  }
  u64 x = 0;
  if (len >= 4) {
    x = le32(k) | u64{le32(k + len - 4)} << (8 * (len - 4));
  } else if (len != 0) {
    x = k[0] | u64{k[len / 2]} << (8 * (len / 2)) | u64{k[len - 1]} << (8 * (len - 1));
  }
  // Two shifts: one of 64 bits, for the empty key, is undefined.
  const u_int32_t s = 4 * (8 - len);
  return {0, x << s << s};
}

// at[len]: the mask that keeps the last len bytes of a block.
struct TailMasks {
  alignas(16) u_int8_t at[17][16];
};

constexpr TailMasks tail_masks() {
  TailMasks t{};
  for (u_int32_t len = 0; len <= 16; len++) {
    for (u_int32_t j = 16 - len; j < 16; j++) {
      t.at[len][j] = 0xff;
    }
  }
  return t;
}

constexpr TailMasks kTail = tail_masks();

// The len (0 to 16) bytes before end at the end of a block, zeros before
// them, read as the 16 bytes before end: those must all be readable.
HAMHASH_BATCH_INLINE Block tail_block(const u_int8_t *end, u_int32_t len) {
  return {le64(end - 16) & le64(kTail.at[len]), le64(end - 8) & le64(kTail.at[len] + 8)};
}

using hamhash_rec::inverse;
using hamhash_rec::kAdd2;
using hamhash_rec::kMul2;

// at[pad]: the value from which pad zero bytes of __ham_func2 lead to 0;
// power[n]: its multiplier to the n-th power.
struct Starts {
  u_int32_t at[33];
  u_int32_t power[33];
};

constexpr Starts func2_starts() {
  Starts t{};
  t.power[0] = 1;
  for (int pad = 1; pad <= 32; pad++) {
    t.at[pad] = inverse(kMul2) * (t.at[pad - 1] - kAdd2);
    t.power[pad] = t.power[pad - 1] * kMul2;
  }
  return t;
}

constexpr Starts kStarts2 = func2_starts();

// The four steps on a vector of running values h and one byte c per lane;
// start(pad) is the lane's start in front of pad zero bytes, power(n) the
// multiplier to the n-th power (for __ham_func2); resume(h, p, len)
// finishes a key alone from its running value; whole(k, len) hashes a long
// key on its own, where kSolo says that is faster than a lane (func5's
// only from the length its kernel gives, any_length()).  StartResume holds what the four share: resume() is the
// function's own update call, whole() its single-key call, and a lane
// starts from 0, which zero bytes in front leave at 0, or, given a table of
// starts (__ham_func2's), from the table's entry.
template <u_int32_t (*update)(u_int32_t, const void *, size_t), ham_hash_fn single,
          bool solo = true, const Starts *starts = nullptr>
struct StartResume {
  static constexpr bool kPadStart = starts != nullptr;
  static u_int32_t start([[maybe_unused]] u_int32_t pad) {
    if constexpr (kPadStart) {
      return starts->at[pad];
    } else {
      return 0;
    }
  }
  static u_int32_t power(u_int32_t n) { return starts->power[n]; }
  static u_int32_t resume(u_int32_t h, const void *p, size_t len) { return update(h, p, len); }
  static constexpr bool kSolo = solo;
  static u_int32_t whole(const void *k, u_int32_t len) { return single(k, len); }
};

struct Func2 : StartResume<hamhash_own_update2, hamhash_own2, true, &kStarts2> {
  template <class V>
  HAMHASH_BATCH_INLINE static typename V::Reg step(typename V::Reg h, typename V::Reg c) {
    return V::add(V::mul(h, kMul2), V::add(c, V::splat(kAdd2)));
  }
};

struct Func3 : StartResume<hamhash_own_update3, hamhash_own3> {
  template <class V>
  HAMHASH_BATCH_INLINE static typename V::Reg step(typename V::Reg h, typename V::Reg c) {
    return V::add(V::mul(h, hamhash_rec::kMul3), c);
  }
};

struct Func4 : StartResume<hamhash_own_update4, hamhash_own4> {
  template <class V>
  HAMHASH_BATCH_INLINE static typename V::Reg step(typename V::Reg h, typename V::Reg c) {
    return V::add(V::template shl<5>(h), V::add(h, c));
  }
};

struct Func5 : StartResume<hamhash_own_update5, hamhash_own5, false> {
  template <class V>
  HAMHASH_BATCH_INLINE static typename V::Reg step(typename V::Reg h, typename V::Reg c) {
    return V::xor_(V::mul(h, hamhash_rec::kMul5), c);
  }
};

// Two registers of V side by side: twice the keys, and two chains of steps
// that the processor runs at once where one would leave it waiting.  Only
// groups of short keys use it, so it has only what group() needs.
template <class V>
struct Two {
  static constexpr size_t kKeys = 2 * V::kKeys;  // keys side by side, one a lane
  using Row = typename V::Row;
  struct Reg {
    typename V::Reg a, b;
  };

  HAMHASH_BATCH_INLINE static Row head(const u_int8_t *k, u_int32_t len) { return V::head(k, len); }
  HAMHASH_BATCH_INLINE static Row tail(const u_int8_t *end, u_int32_t len) {
    return V::tail(end, len);
  }
  static void transpose(const Row *r, Reg *t) {
    typename V::Reg a[4];
    typename V::Reg b[4];
    V::transpose(r, a);
    V::transpose(r + V::kKeys, b);
    for (int q = 0; q < 4; q++) {
      t[q] = {a[q], b[q]};
    }
  }
  static Reg splat(u_int32_t x) { return {V::splat(x), V::splat(x)}; }
  static Reg load32(const u_int32_t *p) { return {V::load32(p), V::load32(p + V::kKeys)}; }
  static void storeu(u_int32_t *p, Reg x) {
    V::storeu(p, x.a);
    V::storeu(p + V::kKeys, x.b);
  }
  static Reg add(Reg x, Reg y) { return {V::add(x.a, y.a), V::add(x.b, y.b)}; }
  static Reg xor_(Reg x, Reg y) { return {V::xor_(x.a, y.a), V::xor_(x.b, y.b)}; }
  static Reg mul(Reg x, u_int32_t m) { return {V::mul(x.a, m), V::mul(x.b, m)}; }
  template <int s>
  static Reg shl(Reg x) {
    return {V::template shl<s>(x.a), V::template shl<s>(x.b)};
  }
  template <int b>
  static Reg byte(Reg x) {
    return {V::template byte<b>(x.a), V::template byte<b>(x.b)};
  }
};

// Four steps over the bytes of t: byte b of each lane's word, lowest first.
template <class V, class F>
HAMHASH_BATCH_INLINE typename V::Reg four_steps(typename V::Reg h, typename V::Reg t) {
  h = F::template step<V>(h, V::template byte<0>(t));
  h = F::template step<V>(h, V::template byte<1>(t));
  h = F::template step<V>(h, V::template byte<2>(t));
  return F::template step<V>(h, V::template byte<3>(t));
}

// Steps over the words t[q] for q from 4 - steps / 4 to 3.
template <class V, class F>
HAMHASH_BATCH_INLINE typename V::Reg block_steps(typename V::Reg h, const typename V::Reg *t,
                                                 u_int32_t steps) {
  switch (steps) {
    case 16:
      h = four_steps<V, F>(h, t[0]);
      [[fallthrough]];
    case 12:
      h = four_steps<V, F>(h, t[1]);
      [[fallthrough]];
    case 8:
      h = four_steps<V, F>(h, t[2]);
      [[fallthrough]];
    case 4:
      h = four_steps<V, F>(h, t[3]);
      [[fallthrough]];
    default:
      return h;
  }
}

inline std::uintptr_t address(const void *p) { return reinterpret_cast<std::uintptr_t>(p); }

// The common case, a whole group of keys of at most 16 * kBlocks bytes:
// each right-aligned in kBlocks blocks, the values stored side by side, no
// lane kept for a next round.  Where the keys lie back to back from the
// address lo on (kJoined, as on a page), a key with 16 * kBlocks bytes of
// them up to its end is read as those bytes, one load and a mask a block,
// where head() takes up to four loads, a shuffle and branches on the length.
template <class V, class F, int kBlocks, bool kJoined>
void group(std::uintptr_t lo, const void *const *keys, const u_int32_t *lens, u_int32_t *values,
           u_int32_t longest) {
  constexpr size_t kKeys = V::kKeys;
  constexpr std::uintptr_t kBytes = std::uintptr_t{16} * kBlocks;
  const auto within = [&](size_t i) {
    return kJoined && address(keys[i]) + lens[i] >= lo + kBytes;
  };
  const u_int32_t steps = (longest + 3) & ~3U;
  typename V::Reg h = V::splat(0);
  typename V::Row rows[kKeys];
  typename V::Reg t[4];
  if (kBlocks == 2) {
    if (steps > 16) {
#pragma GCC unroll 16
      for (size_t i = 0; i < kKeys; i++) {
        const auto *k = static_cast<const u_int8_t *>(keys[i]);
        const u_int32_t len = lens[i];
        const u_int32_t front = len > 16 ? len - 16 : 0;
        rows[i] = within(i) ? V::tail(k + len - 16, front) : V::head(k, front);
      }
      V::transpose(rows, t);
      h = block_steps<V, F>(h, t, steps - 16);
    }
#pragma GCC unroll 16
    for (size_t i = 0; i < kKeys; i++) {
      const auto *k = static_cast<const u_int8_t *>(keys[i]);
      const u_int32_t len = lens[i];
      const u_int32_t front = len > 16 ? len - 16 : 0;
      rows[i] = within(i) ? V::tail(k + len, len - front) : V::head(k + front, len - front);
    }
  } else {
#pragma GCC unroll 16
    for (size_t i = 0; i < kKeys; i++) {
      const auto *k = static_cast<const u_int8_t *>(keys[i]);
      rows[i] = within(i) ? V::tail(k + lens[i], lens[i]) : V::head(k, lens[i]);
    }
  }
  V::transpose(rows, t);
  h = block_steps<V, F>(h, t, steps < 16 ? steps : 16);
  if constexpr (F::kPadStart) {
    // The lanes ran from 0.  The steps are affine, so from its start a lane
    // would have ended start * multiplier^steps higher.  Taken here, the
    // starts are off the chain of steps, which began by waiting for their
    // stores (on 4- to 16-byte keys 10-30% of the batch call's time).
    alignas(64) u_int32_t start[kKeys];
    for (size_t i = 0; i < kKeys; i++) {
      start[i] = F::start(steps - lens[i]);
    }
    h = V::add(h, V::mul(V::load32(start), F::power(steps)));
  }
  V::storeu(values, h);
}

// A key too long for a group goes alone through the single-key call, which
// takes it faster than a lane's 16 bytes a round: 2-7x on 33-1024-byte
// keys of func2 .. func4, on every x86-64 path (plain C++'s func4 lanes are
// a little faster at 33 bytes only).  On the AVX2 lanes' paths, whose
// single-key kernels take 17-32 bytes without a loop, from 17 bytes: there a
// group of two blocks lost to a loop of the single-key call on keys of 1-32
// bytes (0.80-1.05 with gcc on a Zen 5); on SSE2's lanes it still wins.
constexpr u_int32_t kSoloFrom = 33;

// Keys of any length, one per lane, 16 bytes a round; for func2 .. func4,
// those of solo_from bytes and more alone.
template <class V, class F, u_int32_t solo_from>
// NOLINTNEXTLINE(readability-non-const-parameter): written; the check misses it in a template
void any_length(const void *const *keys, const u_int32_t *lens, u_int32_t *values, size_t n) {
  constexpr size_t kKeys = V::kKeys;
  // Once the batch is used up, this few lanes still busy finish their keys
  // alone: a round costs as much for one lane as for all.
  constexpr size_t kAlone = kKeys >= 8 ? 2 : 1;
  using Reg = typename V::Reg;
  typename V::Row rows[kKeys];
  const u_int8_t *at[kKeys] = {};  // where the lane's next block starts
  u_int32_t left[kKeys] = {};      // bytes of its key from there on
  size_t key[kKeys];               // the key it hashes; n when it has none
  u_int32_t first[kKeys] = {};     // bytes in this round's block, when it starts a key
  alignas(64) u_int32_t out[kKeys];
  alignas(64) u_int32_t keep[kKeys];
  alignas(64) u_int32_t start[kKeys];
  for (size_t &k : key) {
    k = n;
  }
  Reg h = V::splat(0);
  // func5's keys go alone from the length its kernel gives, if any.
  const u_int32_t alone = F::kSolo ? solo_from : hamhash_func5::kernel().alone;
  size_t next = 0;
  size_t busy = 0;
  for (;;) {
    u_int32_t longest = 0;
    bool fresh = false;
    for (size_t i = 0; i < kKeys; i++) {
      while (key[i] == n && next < n && lens[next] >= alone) {
        values[next] = F::whole(keys[next], lens[next]);
        next++;
      }
      if (key[i] != n) {
        rows[i] = V::load(at[i]);
        at[i] += 16;
        left[i] -= 16;
        first[i] = 16;
        keep[i] = ~0U;
        longest = 16;
      } else if (next < n) {
        const auto *k = static_cast<const u_int8_t *>(keys[next]);
        const u_int32_t len = lens[next];
        const u_int32_t len1 = len == 0 ? 0 : (len - 1) % 16 + 1;
        rows[i] = V::head(k, len1);
        if (len > 16) {
          at[i] = k + len1;
        }
        left[i] = len - len1;
        key[i] = next++;
        first[i] = len1;
        keep[i] = 0;
        longest = len1 > longest ? len1 : longest;
        fresh = true;
        busy++;
      } else {
        rows[i] = V::head(nullptr, 0);
        first[i] = 0;
        keep[i] = 0;
      }
    }
    if (busy == 0) {
      return;
    }
    // Whole words of the block: the zero words in front of every lane's
    // bytes are no steps at all.
    const u_int32_t steps = (longest + 3) & ~3U;
    if (fresh) {
      h = V::and_(h, V::load32(keep));
      if (F::kPadStart) {
        for (size_t i = 0; i < kKeys; i++) {
          start[i] = keep[i] != 0 ? 0 : F::start(steps - first[i]);
        }
        h = V::add(h, V::load32(start));
      }
    }
    Reg t[4];
    V::transpose(rows, t);
    h = block_steps<V, F>(h, t, steps);
    V::store(out, h);
    for (size_t i = 0; i < kKeys; i++) {
      if (key[i] != n && left[i] == 0) {
        values[key[i]] = out[i];
        key[i] = n;
        busy--;
      }
    }
    if (next == n && busy <= kAlone) {
      for (size_t i = 0; i < kKeys; i++) {
        if (key[i] != n) {
          values[key[i]] = F::resume(out[i], at[i], left[i]);
        }
      }
      return;
    }
  }
}

// Where the keys back to back that end with keys[0 .. count) begin: lo if
// keys[0] follows on from those that began there, keys[0] if only these
// lie back to back, 0 if they do not.
template <size_t count>
std::uintptr_t joined(const void *const *keys, const u_int32_t *lens, std::uintptr_t lo,
                      std::uintptr_t before) {
  for (size_t j = 0; j + 1 < count; j++) {
    if (address(keys[j]) + lens[j] != address(keys[j + 1])) {
      return 0;
    }
  }
  return lo != 0 && before == address(keys[0]) ? lo : address(keys[0]);
}

// A group of kKeys keys of at most 32 bytes in one go (func2 .. func4: of
// less than solo_from); false, and nothing done, when a key is longer.  lo is where the keys back
// to back up to keys[0] begin (0: they are not), before the end of the key before keys[0]; it is
// updated for the next group.
template <class V, class F, u_int32_t solo_from>
HAMHASH_BATCH_INLINE bool short_group(const void *const *keys, const u_int32_t *lens,
                                      u_int32_t *values, std::uintptr_t &lo,
                                      std::uintptr_t before) {
  static_assert(solo_from == 17 || solo_from == 33, "groups of one or two blocks");
  constexpr u_int32_t kMost = F::kSolo ? solo_from - 1 : 32;
  u_int32_t longest = 0;
  for (size_t j = 0; j < V::kKeys; j++) {
    longest = lens[j] > longest ? lens[j] : longest;
  }
  if (longest > kMost) {
    lo = 0;
    return false;
  }
  lo = joined<V::kKeys>(keys, lens, lo, before);
  // Four direct calls: gcc makes a pick between two function pointers an
  // indirect call, and does not inline the group then.
  if (longest <= 16 && lo != 0) {
    group<V, F, 1, true>(lo, keys, lens, values, longest);
  } else if (longest <= 16) {
    group<V, F, 1, false>(lo, keys, lens, values, longest);
  } else if (lo != 0) {
    group<V, F, 2, true>(lo, keys, lens, values, longest);
  } else {
    group<V, F, 2, false>(lo, keys, lens, values, longest);
  }
  return true;
}

// Groups of short keys go whole (VG's lanes); from a group with a longer key
// on, a few groups go through any_length() on VL's lanes, which take keys of any
// length.  The last short group is filled up with empty keys.
template <class VG, class VL, class F, u_int32_t solo_from>
void run(const void *const *keys, const u_int32_t *lens, u_int32_t *values, size_t n) {
  constexpr size_t kKeys = VG::kKeys;
  size_t i = 0;
  std::uintptr_t lo = 0;
  while (i + kKeys <= n) {
    const std::uintptr_t before = i == 0 ? 0 : address(keys[i - 1]) + lens[i - 1];
    if (short_group<VG, F, solo_from>(keys + i, lens + i, values + i, lo, before)) {
      i += kKeys;
    } else {
      const size_t m = n - i < 4 * kKeys ? n - i : 4 * kKeys;
      any_length<VL, F, solo_from>(keys + i, lens + i, values + i, m);
      i += m;
    }
  }
  if (i == n) {
    return;
  }
  const void *k[kKeys] = {};
  u_int32_t l[kKeys] = {};
  u_int32_t v[kKeys];
  for (size_t j = i; j < n; j++) {
    k[j - i] = keys[j];
    l[j - i] = lens[j];
  }
  lo = 0;  // the empty keys that fill the group up are not back to back
  if (short_group<VG, F, solo_from>(k, l, v, lo, 0)) {
    for (size_t j = i; j < n; j++) {
      values[j] = v[j - i];
    }
  } else {
    any_length<VL, F, solo_from>(keys + i, lens + i, values + i, n - i);
  }
}

// VG for the groups of short keys, VL for the lanes (fewer lanes there
// waste less when only a few long keys are left); solo_from as above.
template <class VG, class VL = VG, u_int32_t solo_from = kSoloFrom>
constexpr Kernels kernels() {
  return {{run<VG, VL, Func2, solo_from>, run<VG, VL, Func3, solo_from>,
           run<VG, VL, Func4, solo_from>, run<VG, VL, Func5, solo_from>}};
}

}  // namespace
}  // namespace hamhash_batch

#endif
