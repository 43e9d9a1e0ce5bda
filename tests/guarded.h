// SPDX-License-Identifier: BSD-2-Clause
// Test data shared by the suites: a pattern of every byte value, and one
// readable page between two with no access, where reading one byte before
// a key that starts at begin(), or at end() after one that ends there,
// faults.  The page needs mmap: HAMHASH_TEST_GUARD_PAGES says it is here.
#ifndef HAMHASH_TESTS_GUARDED_H
#define HAMHASH_TESTS_GUARDED_H

#include <cstddef>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <unistd.h>
#define HAMHASH_TEST_GUARD_PAGES 1
#endif

namespace ref {

// n bytes that run through every byte value, 0x00 and 0xff among them, in
// each 256 (151 is odd).
inline std::vector<unsigned char> Pattern(std::size_t n) {
  std::vector<unsigned char> v(n);
  for (std::size_t i = 0; i < n; i++) v[i] = static_cast<unsigned char>(i * 151 + 7);
  return v;
}

#if defined(HAMHASH_TEST_GUARD_PAGES)
class GuardedPage {
 public:
  GuardedPage() : size_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    void *map = mmap(nullptr, 3 * size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return;
    map_ = map;
    auto *mid = static_cast<unsigned char *>(map) + size_;
    if (mprotect(mid, size_, PROT_READ | PROT_WRITE) == 0) begin_ = mid;
  }
  ~GuardedPage() {
    if (map_ != nullptr) munmap(map_, 3 * size_);
  }
  GuardedPage(const GuardedPage &) = delete;
  GuardedPage &operator=(const GuardedPage &) = delete;

  bool ok() const { return begin_ != nullptr; }
  unsigned char *begin() const { return begin_; }
  unsigned char *end() const { return begin_ + size_; }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_;
  void *map_ = nullptr;
  unsigned char *begin_ = nullptr;
};
#endif

}  // namespace ref

#endif
