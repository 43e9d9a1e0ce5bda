// SPDX-License-Identifier: BSD-2-Clause
// --check: reading the command's own output back and hashing again.
#ifndef HAMHASH_TOOL_CHECK_H
#define HAMHASH_TOOL_CHECK_H

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hamhash_cli {

// Reverses the escaping of a result line's name (\n, \r, \\ and \0); false
// when a backslash starts anything else or ends the text.
bool Unescape(std::string_view text, std::string *out);

// Reads a result line, without its "\n": the chosen values in the order
// func2 to func5 (8 hex digits, or decimal), one space apart, two spaces
// and the name, escaped when the line starts with a backslash.  False when
// the line is not of that form or holds a NUL byte.
bool ParseLine(std::string_view line, const bool *chosen, bool decimal, std::uint32_t *values,
               std::string *name);

struct CheckOptions {
  const bool *chosen;    // the functions whose values the lines hold
  bool decimal = false;  // ... in decimal
  bool strings = false;  // a name is the key itself, not a file
  bool quiet = false;    // print no OK lines
  bool status = false;   // print nothing, the status says it all
  bool strict = false;   // an improperly formatted line fails the check
};

// Checks the lines of one list file as sha256sum -c does: for each, says
// on stdout whether the values match the key's, and counts what failed.
class Checker {
 public:
  // list_fd: the open list, which is read from its own descriptor.
  Checker(const CheckOptions &options, int list_fd);

  // A batch of the list's lines, each without its "\n".
  void Lines(const std::vector<std::string_view> &lines);

  // Warns of what failed in the list named list, which was read to its end
  // unless read is false; returns its exit status, 0 when every value
  // matched.
  int Finish(std::string_view list, bool read);

 private:
  void Line(std::string_view line);
  // Whether st is the list's, when the list is not a regular file.
  bool IsList(const struct stat &st) const;

  const CheckOptions &options_;
  bool list_is_stdin_;
  struct stat list_ {};       // a pipe, FIFO or device as the list; else st_ino 0
  std::uint64_t proper_ = 0;  // lines of the right form
  std::uint64_t improper_ = 0;
  std::uint64_t unreadable_ = 0;
  std::uint64_t mismatched_ = 0;
  std::string name_;
};

}  // namespace hamhash_cli

#endif
