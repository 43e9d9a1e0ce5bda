// SPDX-License-Identifier: BSD-2-Clause
#include "input.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>
#include <utility>

#include "buffer.h"
#include "functions.h"
#include "ring.h"

namespace hamhash_cli {

namespace {

constexpr std::size_t kBatchLines = 1 << 16;
constexpr std::size_t kBuffer = 1 << 20;
// What is said when a key fits the 32-bit length but not this host's memory.
constexpr const char *kNoRoom = "too long to hold in memory";
constexpr const char *kChanged = "file changed while being read";
constexpr const char *kNoMemory = "not enough memory";

std::string Reason(int err) { return std::strerror(err); }

// Bit i set where p[i], of the 64 bytes (or the n < 64) at p, is "\n": a
// block's lines found without a call to memchr for each, which cost more
// than the rest of reading a short line.  Eight bytes at a time, each
// byte's test exact (no carry crosses a byte).
std::uint64_t Newlines(const char *p, std::size_t n) {
  char tail[64] = {};
  if (n < sizeof tail) p = static_cast<const char *>(std::memcpy(tail, p, n));
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fU;
  std::uint64_t mask = 0;
  for (int k = 0; k < 8; k++) {
    std::uint64_t w = 0;
    std::memcpy(&w, p + 8 * k, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap64(w);  // p[0] in the low byte
#endif
    const std::uint64_t x = w ^ 0x0a0a0a0a0a0a0a0aU;
    const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7) >> 7;  // 1 in each "\n" byte
    // Byte i's bit moved to bit 56 + i; no two products meet, so no carry.
    mask |= (zero * 0x0102040810204080U >> 56) << (8 * k);
  }
  return mask;
}

// How many bytes, up to limit, lie from fd's offset to the next "\n" or the
// end, read ahead without moving the offset; -1 with *error on a read error.
std::int64_t RestOfLine(int fd, std::uint64_t limit, const Buffer &buf, std::string *error) {
  const off_t at = lseek(fd, 0, SEEK_CUR);
  std::uint64_t len = 0;
  while (len < limit) {
    const ssize_t n = pread(fd, buf.data(), buf.size(), at + static_cast<off_t>(len));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = Reason(errno);
      return -1;
    }
    const void *nl = std::memchr(buf.data(), '\n', static_cast<std::size_t>(n));
    if (nl != nullptr)
      return static_cast<std::int64_t>(len) + (static_cast<const char *>(nl) - buf.data());
    if (n == 0) break;
    len += static_cast<std::uint64_t>(n);
  }
  return static_cast<std::int64_t>(std::min(len, limit));
}

// Whether a regular file read to its end at fd's offset was cut short
// while read: it ended before size, its size at the start, and is smaller
// now.  Files of /sys end before the size they claim, which stays.
bool Shrank(int fd, off_t size) {
  struct stat now {};
  return lseek(fd, 0, SEEK_CUR) < size && (fstat(fd, &now) != 0 || now.st_size < size);
}

}  // namespace

void ReserveStandardDescriptors() {
#ifdef O_PATH
  const int flags = O_PATH;  // reads and writes on it fail with EBADF
#else
  const int flags = O_RDONLY;
#endif
  // open() takes the lowest free number, so each closed one in turn.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) static_cast<void>(open("/dev/null", flags));
}

int OpenInput(const std::string &name, std::string *error) {
  // Standard output and error as they were first.  A regular file on
  // standard output is never read, or its lines would be hashed into it for
  // ever (as cat, whatever its offset); nor a pipe on either (as
  // /dev/stdout), which would wait for ever on what only this command
  // writes.  A terminal is both read and written.
  static const std::array<struct stat, 2> outputs = [] {
    std::array<struct stat, 2> st{};
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      struct stat &o = st[static_cast<std::size_t>(fd - STDOUT_FILENO)];
      if (fstat(fd, &o) != 0 ||
          !(S_ISFIFO(o.st_mode) || (fd == STDOUT_FILENO && S_ISREG(o.st_mode))))
        o.st_ino = 0;
    }
    return st;
  }();
  int fd = name == "-" ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    *error = Reason(errno);
    return -1;
  }
  bool is_output = false;
  for (const struct stat &o : outputs)
    is_output = is_output || (o.st_ino != 0 && st.st_dev == o.st_dev && st.st_ino == o.st_ino);
  if (S_ISDIR(st.st_mode) || is_output) {
    CloseInput(fd);
    *error = is_output ? "input file is output file" : Reason(EISDIR);
    return -1;
  }
  return fd;
}

void CloseInput(int fd) {
  if (fd != STDIN_FILENO) close(fd);
}

int Cores() {
#ifdef CPU_COUNT
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
  return static_cast<int>(std::thread::hardware_concurrency());
}

namespace {

// The consumer that this thread is, beside one per function.
constexpr int kCaller = kNumFunctions;
static_assert(kCaller < Ring::kMaxConsumers);

// Reads the rest of the input into ring on a thread of its own, and hashes
// it with each chosen function, as many as there are processors beyond the
// reader's and this thread's in a thread of their own too, so that the
// copy from the page cache bounds the time.  (More threads than processors
// only take turns: on two, all four functions in threads took 1.5 times as
// long as on one.)  This thread hashes with the functions no thread was
// started for, and reads too if the reader could not be started.  Returns
// the bytes read, as Ring::Read.
std::int64_t ReadAhead(int fd, Ring *ring, const bool *chosen, int cores, std::uint32_t *values,
                       int *err) {
  for (int f = 0; f < kNumFunctions; f++)
    if (chosen[f]) ring->Join(f);
  std::thread threads[kNumFunctions];
  bool own[kNumFunctions];
  // Made before any thread starts: its allocation, if it threw once one
  // had, would abort the command.
  const Ring::Use rest = [&](const char *piece, std::size_t len) {
    for (int f = 0; f < kNumFunctions; f++)
      if (chosen[f] && !own[f]) values[f] = kFunctions[f].update(values[f], piece, len);
  };
  const auto hash = [&](int f) {
    const auto update = [&, f](const char *piece, std::size_t len) {
      values[f] = kFunctions[f].update(values[f], piece, len);
    };
    ring->Take(f, std::cref(update));  // a std::function of a reference cannot throw
  };
  StartThreads(chosen, hash, cores - 2, threads, own);
  for (int f = 0; f < kNumFunctions; f++)
    if (chosen[f] && !own[f]) ring->Leave(f);
  ring->Join(kCaller);
  std::int64_t total = -1;
  std::thread reader;
  try {
    reader = std::thread(
        [&] { total = ring->Read(fd, kMaxKey, err, [](const char *, std::size_t) {}); });
    ring->Take(kCaller, rest);
    reader.join();
  } catch (const std::exception &) {  // out of threads or memory: read here
    ring->Leave(kCaller);
    total = ring->Read(fd, kMaxKey, err, rest);
  }
  JoinThreads(threads);
  return total;
}

}  // namespace

bool HashWhole(int fd, const bool *chosen, std::uint32_t *values, std::string *error) {
  // A regular file's size at the start: a file that will not fit in a key
  // is refused before it is read, and one that shrinks while it is read is
  // caught at its end.
  struct stat st {};
  const off_t at = lseek(fd, 0, SEEK_CUR);
  const bool regular = at >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular && st.st_size - at > static_cast<off_t>(kMaxKey)) {
    *error = kTooLong;
    return false;
  }
  // The slots, kept from one key to the next: the ring, or where memory
  // is too short for it (ulimit -v) one slot, hashed in turn by each function.
  static Buffer slots;
  if (slots.size() == 0 && !slots.Resize(Ring::kSlots * Ring::kPiece) &&
      !slots.Resize(Ring::kPiece)) {
    *error = kNoMemory;
    return false;
  }
  std::fill(values, values + kNumFunctions, 0);
  int err = 0;
  const std::int64_t first = Fill(fd, slots.data(), Ring::kPiece, &err);
  // Another thread only for a key longer than a piece (most files are
  // shorter), and only where hashing is slower than the copy: for several
  // functions, or func5.  On one core, and for one of func2 .. func4 alone,
  // each piece is hashed by each function in turn as soon as it is read,
  // while it is in the cache, and read into the same slot again (one
  // function alone so took 0.84-0.92 of the time with a reader).
  const int cores = Cores();
  const int functions = static_cast<int>(std::count(chosen, chosen + kNumFunctions, true));
  const bool ahead = first == static_cast<std::int64_t>(Ring::kPiece) &&
                     slots.size() > Ring::kPiece && cores > 1 &&
                     (functions > 1 || chosen[HAMHASH_FUNC5]);
  Ring ring(slots.data(), ahead ? slots.size() / Ring::kPiece : 1, first);
  const std::int64_t total =
      ahead ? ReadAhead(fd, &ring, chosen, cores, values, &err)
            : ring.Read(fd, kMaxKey, &err, [&](const char *piece, std::size_t len) {
                for (int f = 0; f < kNumFunctions; f++)
                  if (chosen[f]) values[f] = kFunctions[f].update(values[f], piece, len);
              });
  if (total < 0) {
    *error = Reason(err);
  } else if (static_cast<std::uint64_t>(total) > kMaxKey) {
    *error = kTooLong;
  } else if (regular && Shrank(fd, st.st_size)) {
    *error = kChanged;
  } else {
    return true;
  }
  return false;
}

namespace {

// ReadLines' state: the buffer, which holds the line being read and the
// lines after it that are in.
class LineReader {
 public:
  using OnBatch = std::function<bool(const std::vector<std::string_view> &)>;
  using OnSkipped = std::function<void(std::uint64_t line, const char *why)>;

  LineReader(int fd, const OnBatch &on_batch, const OnSkipped &on_skipped, std::string *error)
      : fd_(fd), on_batch_(on_batch), on_skipped_(on_skipped), error_(error) {}

  bool Run();

 private:
  bool MakeRoom();
  bool FitsAKey(bool *fits);
  bool Skip(const char *why);
  bool Scan(std::size_t from, bool at_end);
  bool Line(std::size_t end);

  const int fd_;
  const OnBatch &on_batch_;
  const OnSkipped &on_skipped_;
  std::string *const error_;
  struct stat st_ {};
  bool regular_ = false;
  std::vector<std::string_view> batch_;
  Buffer buf_;
  std::uint64_t line_no_ = 0;
  std::size_t start_ = 0;  // where the line being read starts in buf_
  std::size_t used_ = 0;   // bytes in buf_
  bool skipping_ = false;  // the line being read is too long to be a key
};

bool LineReader::Run() {
  regular_ = fstat(fd_, &st_) == 0 && S_ISREG(st_.st_mode);
  try {
    batch_.reserve(kBatchLines);
  } catch (const std::exception &) {
    *error_ = kNoMemory;
    return false;
  }
  if (!buf_.Resize(kBuffer)) {
    *error_ = kNoMemory;
    return false;
  }
  for (;;) {
    if (used_ == buf_.size() && !MakeRoom()) return false;
    const std::size_t from = used_;  // [start_, from) holds no "\n"
    const ssize_t n = read(fd_, buf_.data() + used_, buf_.size() - used_);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error_ = Reason(errno);
      return false;
    }
    used_ += static_cast<std::size_t>(n);
    if (!Scan(from, n == 0)) return true;
    if (skipping_) start_ = used_ = 0;
    if (n == 0) break;
  }
  if (regular_ && Shrank(fd_, st_.st_size)) {
    *error_ = kChanged;
    return false;
  }
  return true;
}

// Room past the bytes in the buffer: the line being read moved to its
// start, or a larger buffer for it, or the line passed over when it cannot
// be a key.  False, with *error_, on a read error or with no memory left.
bool LineReader::MakeRoom() {
  if (start_ > 0) {
    std::memmove(buf_.data(), buf_.data() + start_, used_ - start_);
    used_ -= start_;
    start_ = 0;
    return true;
  }
  bool fits = used_ <= kMaxKey;
  if (fits && !FitsAKey(&fits)) return false;
  if (!fits) return Skip(kTooLong);
  const std::uint64_t want = std::min<std::uint64_t>(2 * std::uint64_t{buf_.size()}, kMaxKey + 1);
  // On 32-bit hosts a key may be longer than memory can be.
  if (want > SIZE_MAX || !buf_.Resize(static_cast<std::size_t>(want), used_)) return Skip(kNoRoom);
  return true;
}

// *fits: whether the line that fills the buffer can be a key.  A regular
// file large enough to hold a line too long for one has the line measured
// first, rather than 4 GiB of it held; a line that is too long is then
// passed over.  False, with *error_, on a read error.
bool LineReader::FitsAKey(bool *fits) {
  const off_t at = lseek(fd_, 0, SEEK_CUR);
  if (!regular_ || at < 0 ||
      used_ + static_cast<std::uint64_t>(std::max<off_t>(st_.st_size - at, 0)) <= kMaxKey)
    return true;
  Buffer chunk;
  if (!chunk.Resize(kBuffer)) {
    *error_ = kNoMemory;
    return false;
  }
  const std::int64_t rest = RestOfLine(fd_, kMaxKey + 1 - used_, chunk, error_);
  if (rest < 0) return false;
  *fits = used_ + static_cast<std::uint64_t>(rest) <= kMaxKey;
  if (!*fits) lseek(fd_, rest, SEEK_CUR);
  return true;
}

// Passes over the line being read, and gives back the memory that held
// it: the buffer is freed before the usual one is taken again.
bool LineReader::Skip(const char *why) {
  on_skipped_(++line_no_, why);
  skipping_ = true;
  start_ = used_ = 0;
  buf_.Free();
  if (buf_.Resize(kBuffer)) return true;
  *error_ = kNoMemory;
  return false;
}

// Hands on the lines that end in [from, used_) (and the last one, at the
// input's end), at most a batch at a time and at least once a read, so
// that lines reach a terminal as they come.  False once on_batch asks to
// stop.
bool LineReader::Scan(std::size_t from, bool at_end) {
  for (std::size_t block = from; block < used_; block += 64)
    for (std::uint64_t nl = Newlines(buf_.data() + block, used_ - block); nl != 0; nl &= nl - 1)
      if (!Line(block + static_cast<std::size_t>(__builtin_ctzll(nl)))) return false;
  if (at_end && start_ < used_) {
    if (!Line(used_)) return false;
    start_ = used_;
  }
  if (batch_.empty()) return true;
  const bool go_on = on_batch_(batch_);
  batch_.clear();
  return go_on;
}

// The line from start_ to end, where its "\n" or the input's end is, into
// the batch, handed on once full.  False once on_batch asks to stop.
bool LineReader::Line(std::size_t end) {
  if (skipping_) {
    skipping_ = false;
  } else {
    line_no_++;
    batch_.emplace_back(buf_.data() + start_, end - start_);
  }
  start_ = end + 1;
  if (batch_.size() < kBatchLines) return true;
  const bool go_on = on_batch_(batch_);
  batch_.clear();
  return go_on;
}

}  // namespace

bool ReadLines(int fd, const std::function<bool(const std::vector<std::string_view> &)> &on_batch,
               const std::function<void(std::uint64_t line, const char *why)> &on_skipped,
               std::string *error) {
  return LineReader(fd, on_batch, on_skipped, error).Run();
}

}  // namespace hamhash_cli
