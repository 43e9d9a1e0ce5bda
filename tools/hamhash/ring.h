// SPDX-License-Identifier: BSD-2-Clause
// A ring of pieces of one input, read ahead of the threads that hash them.
#ifndef HAMHASH_TOOL_RING_H
#define HAMHASH_TOOL_RING_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace hamhash_cli {

// Reads from fd into buf until size bytes are in or the input ends: the
// count read, or -1 with the reason in *err.
std::int64_t Fill(int fd, char *buf, std::size_t size, int *err);

// One reader fills the slots in turn, each with the next piece of the
// input; each consumer takes every piece in order, and a slot is read into
// again once every consumer is done with the piece it held.  The consumers
// are named (0 to kMaxConsumers - 1) before the reader starts.
class Ring {
 public:
  // A piece: small enough to stay in a core's cache from the read to the
  // hash.  With the reader on a core of its own, 256 KiB pieces and 4 to
  // 16 slots read at 0.9-0.95x an aligned read loop (Zen 5); 64 KiB pieces
  // cost 0.75x, 1 MiB ones 0.8x.
  static constexpr std::size_t kPiece = 1 << 18;
  // The most slots: this many pieces at most ahead of the slowest consumer.
  static constexpr std::size_t kSlots = 8;
  static constexpr int kMaxConsumers = 8;
  using Use = std::function<void(const char *piece, std::size_t len)>;

  // count (1 to kSlots) slots of kPiece bytes at slots, the first of which holds the
  // input's first piece, first bytes long.
  Ring(char *slots, std::size_t count, std::int64_t first);

  // Consumer c takes part.
  void Join(int c);
  void Leave(int c);

  // The reader: reads the rest of fd into the ring, calling use on each
  // piece before the consumers get it, until the input ends (a piece that
  // is not full ends it: a terminal is not read past its end of file) or
  // more than limit bytes are read.  Returns the bytes read, or -1 with
  // the reason in *err.
  std::int64_t Read(int fd, std::uint64_t limit, int *err, const Use &use);

  // Consumer c: use on each piece in turn, until the reader is done.
  void Take(int c, const Use &use);

 private:
  char *Slot(std::uint64_t i) const { return slots_ + i % count_ * kPiece; }
  bool Free(std::uint64_t i) const;  // whether piece i may be read into its slot

  char *const slots_;
  const std::size_t count_;
  const std::int64_t first_;
  std::mutex m_;
  std::condition_variable changed_;
  std::uint64_t read_ = 0;  // pieces read so far
  bool end_ = false;        // no piece comes after them
  bool joined_[kMaxConsumers] = {};
  std::uint64_t taken_[kMaxConsumers] = {};  // pieces each consumer is done with
  std::size_t lens_[kSlots] = {};            // each slot's length
};

}  // namespace hamhash_cli

#endif
