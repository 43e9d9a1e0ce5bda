// SPDX-License-Identifier: BSD-2-Clause
// Memory that input is read into.
#ifndef HAMHASH_TOOL_BUFFER_H
#define HAMHASH_TOOL_BUFFER_H

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace hamhash_cli {

// Bytes that start on a page.  read(2) copies from the page cache several
// times slower into memory that starts 16 bytes past a cache line, as
// new char[] gives a large block, on some processors (Zen 3: 3.5x).
class Buffer {
 public:
  static constexpr std::size_t kAlign = 4096;

  Buffer() = default;

  char *data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }

  // size bytes, the first keep of them (at most size()) kept; false, with
  // the buffer as it was, when there is no memory for them.
  bool Resize(std::size_t size, std::size_t keep = 0) {
    void *p = nullptr;
    if (posix_memalign(&p, kAlign, size == 0 ? 1 : size) != 0) return false;
    if (keep > 0) std::memcpy(p, bytes_.get(), keep);
    bytes_.reset(static_cast<char *>(p));
    size_ = size;
    return true;
  }

  // Gives the memory back.
  void Free() {
    bytes_.reset();
    size_ = 0;
  }

 private:
  struct Release {
    void operator()(char *p) const { std::free(p); }
  };
  std::unique_ptr<char[], Release> bytes_;
  std::size_t size_ = 0;
};

}  // namespace hamhash_cli

#endif
