// Reading keys: a whole file as one key, or a file's lines as keys.
#ifndef HAMHASH_TOOL_INPUT_H
#define HAMHASH_TOOL_INPUT_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hamhash {

// Opens NAME for reading ("-" is standard input).  Returns the descriptor,
// or -1 with the reason in *error (a directory is refused here).
int OpenInput(const std::string &name, std::string *error);

// Closes what OpenInput opened (standard input stays open).
void CloseInput(int fd);

// The whole content of an open input as one key: a regular file is mapped,
// anything else read to its end.  Longer than a key can be is an error.
class WholeInput {
 public:
  WholeInput() = default;
  WholeInput(const WholeInput &) = delete;
  WholeInput &operator=(const WholeInput &) = delete;
  ~WholeInput();

  bool Read(int fd, std::string *error);
  std::string_view data() const { return data_; }

 private:
  void *map_ = nullptr;
  std::size_t map_len_ = 0;
  std::string copy_;
  std::string_view data_;
};

// Hands the lines of fd, each without its "\n" (a "\r" before it stays), to
// on_batch a buffer-full at a time, so memory is bounded by the longest
// line, not the input.  A last line without "\n" counts; an input that ends
// with "\n" has no empty line after it.  A line longer than a key can be is
// skipped and its number given to on_too_long.  False, with *error, when
// reading fails.
bool ReadLines(int fd, const std::function<void(const std::vector<std::string_view> &)> &on_batch,
               const std::function<void(std::uint64_t line)> &on_too_long, std::string *error);

}  // namespace hamhash

#endif
