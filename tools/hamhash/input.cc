#include "input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>

#include "functions.h"

namespace hamhash {

namespace {

constexpr std::size_t kBatchLines = 1 << 16;
// What is said when a key fits the 32-bit length but not this host's memory.
constexpr const char *kNoRoom = "too long to hold in memory";

std::string Reason(int err) { return std::strerror(err); }

// Reads what is left of fd onto the end of *out; false with *error on a
// read error, or once *out would be longer than limit.
bool ReadAll(int fd, std::string *out, std::uint64_t limit, std::string *error) {
  char buf[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = Reason(errno);
      return false;
    }
    if (out->size() + static_cast<std::uint64_t>(n) > limit) {
      *error = kTooLong;
      return false;
    }
    try {
      out->append(buf, static_cast<std::size_t>(n));
    } catch (const std::exception &) {  // bad_alloc, or length_error on 32-bit hosts
      *error = kNoRoom;
      return false;
    }
  }
}

// Maps a regular file of size bytes; nullptr when it cannot be mapped
// (empty, or larger than this host's address space).
void *Map(int fd, std::uint64_t size) {
  if (size == 0 || size > SIZE_MAX) return nullptr;
  void *p = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
  return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

int OpenInput(const std::string &name, std::string *error) {
  int fd = name == "-" ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    *error = Reason(errno);
    return -1;
  }
  if (S_ISDIR(st.st_mode)) {
    CloseInput(fd);
    *error = Reason(EISDIR);
    return -1;
  }
  return fd;
}

void CloseInput(int fd) {
  if (fd != STDIN_FILENO) close(fd);
}

WholeInput::~WholeInput() {
  if (map_ != nullptr) munmap(map_, map_len_);
}

bool WholeInput::Read(int fd, std::string *error) {
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > kMaxKey) {
      *error = kTooLong;
      return false;
    }
    map_ = Map(fd, size);
    if (map_ != nullptr || size == 0) {
      map_len_ = static_cast<std::size_t>(size);
      data_ = std::string_view(static_cast<const char *>(map_), map_len_);
      return true;
    }
  }
  // Pipes, terminals, and files that will not map: read them to the end.
  if (!ReadAll(fd, &copy_, kMaxKey, error)) return false;
  data_ = copy_;
  return true;
}

bool ReadLines(int fd, const std::function<void(const std::vector<std::string_view> &)> &on_batch,
               const std::function<void(std::uint64_t line)> &on_too_long, std::string *error) {
  std::vector<std::string_view> batch;
  std::uint64_t line_no = 0;
  // Splits text into lines; the part after the last "\n" is returned, not
  // handed on, unless at_end.
  auto split = [&](std::string_view text, bool at_end) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t nl = text.find('\n', start);
      if (nl == std::string_view::npos && !(at_end && start < text.size())) break;
      const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
      line_no++;
      if (end - start > kMaxKey) {
        on_too_long(line_no);
      } else {
        batch.push_back(text.substr(start, end - start));
      }
      if (batch.size() == kBatchLines) {
        on_batch(batch);
        batch.clear();
      }
      if (nl == std::string_view::npos) break;
      start = nl + 1;
    }
    if (!batch.empty()) on_batch(batch);
    batch.clear();
    return text.substr(std::min(start, text.size()));
  };

  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (void *p = Map(fd, size)) {
      split(std::string_view(static_cast<const char *>(p), static_cast<std::size_t>(size)), true);
      munmap(p, static_cast<std::size_t>(size));
      return true;
    }
  }

  // A stream: read a buffer-full at a time; a line that does not fit the
  // buffer grows it.
  std::string buf(1 << 20, '\0');
  std::size_t used = 0;
  bool skipping = false;  // inside a line too long to be a key
  for (;;) {
    if (used == buf.size()) {
      try {
        buf.resize(buf.size() * 2);
      } catch (const std::exception &) {  // bad_alloc, or length_error on 32-bit hosts
        *error = "line " + std::to_string(line_no + 1) + ": " + kNoRoom;
        return false;
      }
    }
    const ssize_t n = read(fd, &buf[used], buf.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = Reason(errno);
      return false;
    }
    used += static_cast<std::size_t>(n);
    std::string_view text(buf.data(), used);
    if (skipping) {
      const std::size_t nl = text.find('\n');
      if (nl == std::string_view::npos) {
        used = 0;
        if (n == 0) return true;
        continue;
      }
      text.remove_prefix(nl + 1);
      skipping = false;
    }
    const std::string_view rest = split(text, n == 0);
    if (n == 0) return true;
    if (rest.size() > kMaxKey) {
      on_too_long(++line_no);
      skipping = true;
      used = 0;
      continue;
    }
    std::memmove(&buf[0], rest.data(), rest.size());
    used = rest.size();
  }
}

}  // namespace hamhash
