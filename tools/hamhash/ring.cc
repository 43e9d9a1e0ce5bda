// SPDX-License-Identifier: BSD-2-Clause
#include "ring.h"

#include <unistd.h>

#include <cerrno>

namespace hamhash_cli {

// Joins short reads, as from a pipe, so a count below size means the input ended; Ring::Read stops
// on that.
std::int64_t Fill(int fd, char *buf, std::size_t size, int *err) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, buf + got, size - got);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = errno;
      return -1;
    }
    got += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(got);
}

Ring::Ring(char *slots, std::size_t count, std::int64_t first)
    : slots_(slots), count_(count), first_(first) {}

void Ring::Join(int c) {
  std::lock_guard<std::mutex> lock(m_);
  joined_[c] = true;
}

void Ring::Leave(int c) {
  std::lock_guard<std::mutex> lock(m_);
  joined_[c] = false;
  changed_.notify_all();
}

// Piece i overwrites piece i - count_: with 4 slots, piece 4 needs taken_ of at least 1 from each
// joined consumer. Adding count_ keeps a small i from wrapping below zero.
bool Ring::Free(std::uint64_t i) const {
  for (int c = 0; c < kMaxConsumers; c++)
    if (joined_[c] && taken_[c] + count_ <= i) return false;
  return true;
}

std::int64_t Ring::Read(int fd, std::uint64_t limit, int *err, const Use &use) {
  std::int64_t n = first_;
  std::uint64_t total = 0;
  for (std::uint64_t i = 0;; i++) {
    if (i > 0) {
      std::unique_lock<std::mutex> lock(m_);
      changed_.wait(lock, [&] { return Free(i); });
      // Consumers can finish earlier pieces during the read; they leave this slot alone until
      // read_ passes i.
      lock.unlock();
      n = Fill(fd, Slot(i), kPiece, err);
    }
    if (n <= 0) break;
    total += static_cast<std::uint64_t>(n);
    // The piece that passes the limit is counted but not handed out.
    if (total > limit) break;
    const auto len = static_cast<std::size_t>(n);
    use(Slot(i), len);
    std::lock_guard<std::mutex> lock(m_);
    lens_[i % count_] = len;
    read_ = i + 1;
    changed_.notify_all();
    if (len < kPiece) break;
  }
  // Reached after a read error too, or consumers would wait forever.
  std::lock_guard<std::mutex> lock(m_);
  end_ = true;
  changed_.notify_all();
  return n < 0 ? -1 : static_cast<std::int64_t>(total);
}

void Ring::Take(int c, const Use &use) {
  for (std::uint64_t i = 0;; i++) {
    std::unique_lock<std::mutex> lock(m_);
    changed_.wait(lock, [&] { return read_ > i || end_; });
    // Pieces already read are still taken after end_ is set.
    if (read_ <= i) return;
    const std::size_t len = lens_[i % count_];
    lock.unlock();
    use(Slot(i), len);
    lock.lock();
    // Set after use returns, as it lets the reader overwrite the slot.
    taken_[c] = i + 1;
    changed_.notify_all();
  }
}

}  // namespace hamhash_cli
