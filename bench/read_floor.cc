// SPDX-License-Identifier: BSD-2-Clause
// The reading floor: how fast a file can be read at all, for the command's
// figures to be set beside.  Reads FILE in 1 MiB pieces into one buffer
// (64-byte aligned, or OFFSET bytes past a page), or maps it and touches
// every byte's cache line, and prints the seconds and GB/s of the best of
// the runs.
//   read_floor [--offset N] [--map] [--runs N] FILE
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kPiece = 1 << 20;
constexpr std::size_t kPage = 4096;

// Folds every 64th byte in, so that no piece is left unread.
unsigned Touch(const unsigned char *p, std::size_t n) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < n; i += 64) sum += p[i];
  return sum;
}

// The bytes read, or -1.
long long ReadAll(int fd, unsigned char *buf, unsigned *sum) {
  long long total = 0;
  for (;;) {
    const ssize_t n = read(fd, buf, kPiece);
    if (n < 0) return -1;
    if (n == 0) return total;
    *sum += Touch(buf, static_cast<std::size_t>(n));
    total += n;
  }
}

long long MapAll(int fd, unsigned *sum) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return -1;
  const auto size = static_cast<std::size_t>(st.st_size);
  void *p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (p == MAP_FAILED) return -1;
  *sum += Touch(static_cast<const unsigned char *>(p), size);
  munmap(p, size);
  return static_cast<long long>(size);
}

}  // namespace

int main(int argc, char **argv) {
  std::size_t offset = 0;
  bool map = false;
  int runs = 5;
  int i = 1;
  for (; i + 1 < argc; i++) {
    if (std::strcmp(argv[i], "--offset") == 0 && i + 2 < argc) {
      offset = std::strtoul(argv[++i], nullptr, 10) % kPage;
    } else if (std::strcmp(argv[i], "--runs") == 0 && i + 2 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--map") == 0) {
      map = true;
    } else {
      break;
    }
  }
  if (i != argc - 1 || runs < 1) {
    std::fputs("usage: read_floor [--offset N] [--map] [--runs N] FILE\n", stderr);
    return 2;
  }
  auto *block = static_cast<unsigned char *>(std::aligned_alloc(kPage, kPiece + kPage));
  if (block == nullptr) return 1;
  double best = 1e300;
  long long bytes = 0;
  unsigned sum = 0;
  for (int r = 0; r < runs; r++) {
    const int fd = open(argv[i], O_RDONLY);
    if (fd < 0) {
      std::perror(argv[i]);
      return 1;
    }
    const auto t0 = std::chrono::steady_clock::now();
    bytes = map ? MapAll(fd, &sum) : ReadAll(fd, block + offset, &sum);
    const std::chrono::duration<double> t = std::chrono::steady_clock::now() - t0;
    close(fd);
    if (bytes < 0) {
      std::perror(argv[i]);
      return 1;
    }
    if (t.count() < best) best = t.count();
  }
  std::printf("%s offset %zu: %.4f s, %.2f GB/s (sum %u)\n", map ? "map" : "read", offset, best,
              static_cast<double>(bytes) / best / 1e9, sum);
  std::free(block);
  return 0;
}
