// SPDX-License-Identifier: BSD-2-Clause
// The hamhash command's input layer: keys from offsets, lines across buffer
// boundaries, and files that shrink while they are read.
#include "input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../reference.h"
#include "buffer.h"
#include "functions.h"
#include "ring.h"

namespace {

using hamhash_cli::kNumFunctions;

class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/hamhash_input_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = name;
  }
  void TearDown() override { unlink(path_.c_str()); }

  // Writes content to the file and opens it for reading.
  int Open(const std::string &content) {
    FILE *f = std::fopen(path_.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    return open(path_.c_str(), O_RDONLY);
  }

  std::string path_;
};

// Lines of lengths around the 1 MiB read buffer, some ending without "\n",
// and many short ones.
std::vector<std::string> Cases() {
  const std::size_t mib = 1 << 20;
  std::vector<std::string> out;
  for (std::size_t lead : {std::size_t{0}, mib - 3, mib - 1, mib, mib + 1}) {
    std::string text(lead, 'a');
    text += "\n\nb\r\n" + std::string(3 * mib + 5, 'c') + "\nd";
    out.push_back(text);
    out.push_back(text + "\n");
  }
  // Short lines of every byte but "\n" (NUL, "\v", 0x8a, ...): each of
  // a 64-byte block's places ends some line, and a byte next to one is
  // never taken for it.
  std::string shorts;
  for (int i = 0; i < 30000; i++) {
    for (int j = 0; j < i % 67; j++) {
      const auto byte = static_cast<char>((i * 131 + j * 29) & 0xff);
      shorts += byte == '\n' ? '\v' : byte;
    }
    shorts += '\n';
  }
  out.push_back(shorts);
  out.push_back("");
  out.push_back("\n");
  return out;
}

std::vector<std::string> Split(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// HashWhole over fd gives the reference's values of content, for every
// function or only the one numbered only.
void ExpectValues(int fd, const std::string &content, int only = -1) {
  std::string error;
  bool chosen[kNumFunctions];
  for (int f = 0; f < kNumFunctions; f++) chosen[f] = only < 0 || f == only;
  std::uint32_t values[kNumFunctions] = {};
  ASSERT_TRUE(hamhash_cli::HashWhole(fd, chosen, values, &error)) << error;
  const auto *bytes = reinterpret_cast<const unsigned char *>(content.data());
  for (int f = 0; f < kNumFunctions; f++)
    if (chosen[f]) EXPECT_EQ(values[f], ref::kFuncs[f].reference(bytes, content.size())) << f;
}

std::vector<std::string> Lines(int fd, bool *read) {
  std::vector<std::string> got;
  std::string error;
  *read = hamhash_cli::ReadLines(
      fd,
      [&](const std::vector<std::string_view> &batch) {
        got.insert(got.end(), batch.begin(), batch.end());
        return true;
      },
      [](std::uint64_t, const char *) { ADD_FAILURE(); }, &error);
  EXPECT_EQ(error, "");
  return got;
}

TEST_F(Input, LinesFromFilesAndPipes) {
  for (const std::string &text : Cases()) {
    const int fd = Open(text);
    bool read = false;
    EXPECT_EQ(Lines(fd, &read), Split(text));
    EXPECT_TRUE(read);
    close(fd);

    int p[2];
    ASSERT_EQ(pipe(p), 0);
    std::thread writer([&] {
      // Small writes, so that lines arrive in many pieces.
      for (std::size_t at = 0; at < text.size(); at += 65536)
        ASSERT_GT(write(p[1], text.data() + at, std::min<std::size_t>(65536, text.size() - at)), 0);
      close(p[1]);
    });
    EXPECT_EQ(Lines(p[0], &read), Split(text));
    EXPECT_TRUE(read);
    writer.join();
    close(p[0]);
  }
}

TEST_F(Input, LinesStopWhenAsked) {
  const int fd = Open(std::string(1 << 22, '\n'));
  int batches = 0;
  std::string error;
  EXPECT_TRUE(hamhash_cli::ReadLines(
      fd, [&](const std::vector<std::string_view> &) { return ++batches < 2; },
      [](std::uint64_t, const char *) {}, &error));
  EXPECT_EQ(batches, 2);
  close(fd);
}

TEST_F(Input, WholeKeyFromTheOffset) {
  std::string content(3 * 4096 + 7, '\0');
  for (std::size_t i = 0; i < content.size(); i++) content[i] = static_cast<char>(i * 31 + i / 7);
  for (off_t at : {0, 1, 4095, 4096, 4097, 3 * 4096 + 6, 3 * 4096 + 7, 3 * 4096 + 100}) {
    SCOPED_TRACE(at);
    const int fd = Open(content);
    ASSERT_EQ(lseek(fd, at, SEEK_SET), at);
    const auto from = std::min(content.size(), static_cast<std::size_t>(at));
    ExpectValues(fd, content.substr(from));
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), std::max<off_t>(at, static_cast<off_t>(content.size())));
    close(fd);
  }
}

// Keys from a file and from a pipe, read ahead of the functions in pieces,
// a ring's worth at most ahead of the slowest: lengths around the pieces
// and past the ring, written in writes that do not match them, with every
// function (each in a thread of its own) and with func2 or func5 alone
// (run under TSan too); then on three and two cores, where only some
// functions (or none) get a thread of their own and this thread hashes the
// rest, and on one core, as taskset -c N runs it, where each piece is
// hashed as soon as it is read.
using InputConcurrency = Input;
TEST_F(InputConcurrency, WholeKeyReadAhead) {
  const std::size_t piece = hamhash_cli::Ring::kPiece;
  const std::size_t ring = hamhash_cli::Ring::kSlots * piece;
  std::string content(ring + piece + 12345, '\0');
  for (std::size_t i = 0; i < content.size(); i++)
    content[i] = static_cast<char>(i * 131 + i / 4099);
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  for (int cores : {0, 3, 2, 1}) {  // 0: all this process has
    if (cores > CPU_COUNT(&all)) continue;
    if (cores > 0) {
      cpu_set_t some;
      CPU_ZERO(&some);
      for (int cpu = 0, n = 0; n < cores; cpu++) {
        if (!CPU_ISSET(cpu, &all)) continue;
        CPU_SET(cpu, &some);
        n++;
      }
      ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    }
    for (std::size_t len : {std::size_t{0}, std::size_t{1}, piece - 1, piece, piece + 1, 2 * piece,
                            ring, content.size()}) {
      for (int only : {-1, 0, 3}) {
        SCOPED_TRACE(testing::Message()
                     << len << " bytes, function " << only << ", cores " << cores);
        const std::string key = content.substr(0, len);
        const int fd = Open(key);
        ExpectValues(fd, key, only);
        close(fd);
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        std::thread writer([&] {
          for (std::size_t at = 0; at < len; at += 65543)
            ASSERT_GT(write(p[1], content.data() + at, std::min<std::size_t>(65543, len - at)), 0);
          close(p[1]);
        });
        ExpectValues(p[0], key, only);
        writer.join();
        close(p[0]);
      }
    }
  }
  EXPECT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

TEST_F(Input, LinesOfAFileThatShrinks) {
  std::string content;
  for (int i = 0; content.size() < (3 << 20); i++) content += std::to_string(i) + "\n";
  const int fd = Open(content);
  std::uint64_t lines = 0;
  std::string error;
  EXPECT_FALSE(hamhash_cli::ReadLines(
      fd,
      [&](const std::vector<std::string_view> &batch) {
        lines += batch.size();
        return truncate(path_.c_str(), 0) == 0;
      },
      [](std::uint64_t, const char *) {}, &error));
  EXPECT_EQ(error, "file changed while being read");
  EXPECT_GT(lines, 0U);
  close(fd);
}

// Whatever its size, a buffer starts on a page (read(2) into one that does
// not is slower on some processors), and a larger one keeps what was asked.
TEST(Buffer, StartsOnAPageAndKeepsItsBytes) {
  hamhash_cli::Buffer buf;
  std::size_t kept = 0;
  for (std::size_t size : {1, 17, 4096, 1 << 20, 3 << 20}) {
    ASSERT_TRUE(buf.Resize(size, kept));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buf.data()) % hamhash_cli::Buffer::kAlign, 0U);
    for (std::size_t i = 0; i < kept; i++) ASSERT_EQ(buf.data()[i], static_cast<char>(i % 251));
    for (std::size_t i = 0; i < size; i++) buf.data()[i] = static_cast<char>(i % 251);
    kept = size;
  }
}

}  // namespace
