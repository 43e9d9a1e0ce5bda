// SPDX-License-Identifier: BSD-2-Clause
#include "check.h"

#include <unistd.h>

#include "functions.h"
#include "input.h"
#include "output.h"

namespace hamhash_cli {

namespace {

// The digit c is worth in base 16 or 10, or -1.
int Digit(char c, bool decimal) {
  if (c >= '0' && c <= '9') return c - '0';
  if (decimal) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "WARNING: 1 line is ..." or "WARNING: 2 lines are ...".
void Warn(std::uint64_t n, const char *one, const char *many) {
  if (n != 0) Complain("WARNING: " + std::to_string(n) + " " + (n == 1 ? one : many));
}

}  // namespace

bool Unescape(std::string_view text, std::string *out) {
  out->clear();
  for (std::size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '\\') {
      if (++i == text.size()) return false;
      switch (text[i]) {
        case 'n':
          c = '\n';
          break;
        case 'r':
          c = '\r';
          break;
        case '\\':
          c = '\\';
          break;
        case '0':
          c = '\0';
          break;
        default:
          return false;
      }
    }
    out->push_back(c);
  }
  return true;
}

bool ParseLine(std::string_view line, const bool *chosen, bool decimal, std::uint32_t *values,
               std::string *name) {
  const bool escaped = !line.empty() && line[0] == '\\';
  std::size_t i = escaped ? 1 : 0;
  const std::size_t most = decimal ? 10 : 8;
  for (int f = 0; f < kNumFunctions; f++) {
    values[f] = 0;
    if (!chosen[f]) continue;
    std::uint64_t v = 0;
    std::size_t digits = 0;
    for (; i < line.size() && line[i] != ' '; i++, digits++) {
      const int d = Digit(line[i], decimal);
      if (d < 0 || digits == most) return false;
      v = v * (decimal ? 10 : 16) + static_cast<std::uint64_t>(d);
    }
    if (digits == 0 || (!decimal && digits != most) || v > 0xffffffffU || i == line.size())
      return false;
    values[f] = static_cast<std::uint32_t>(v);
    i++;  // the space after the value
  }
  if (i == line.size() || line[i] != ' ') return false;
  // A NUL is written \0: a line holding one was not written by the command.
  const std::string_view rest = line.substr(i + 1);
  if (rest.find('\0') != std::string_view::npos) return false;
  if (escaped) return Unescape(rest, name);
  name->assign(rest);
  return true;
}

Checker::Checker(const CheckOptions &options, int list_fd)
    : options_(options), list_is_stdin_(list_fd == STDIN_FILENO) {
  if (fstat(list_fd, &list_) != 0 || S_ISREG(list_.st_mode)) list_.st_ino = 0;
}

bool Checker::IsList(const struct stat &st) const {
  return list_.st_ino != 0 && st.st_dev == list_.st_dev && st.st_ino == list_.st_ino;
}

void Checker::Lines(const std::vector<std::string_view> &lines) {
  for (std::string_view line : lines) Line(line);
  // The list's next read may wait on its writer.
  if (list_.st_ino != 0) FlushOutput();
}

void Checker::Line(std::string_view line) {
  if (OutputFailed()) return;
  // As sha256sum: a "\r" of a DOS line end goes, comments and blank lines
  // are passed over.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line[0] == '#') return;
  std::uint32_t want[kNumFunctions];
  // No file's name holds a NUL; and "-" cannot name standard input when
  // the list is read from it (as sha256sum): it would take the rest of the
  // list as its key.
  if (!ParseLine(line, options_.chosen, options_.decimal, want, &name_) ||
      (!options_.strings &&
       (name_.find('\0') != std::string::npos || (list_is_stdin_ && name_ == "-")))) {
    improper_++;
    return;
  }
  proper_++;
  std::uint32_t got[kNumFunctions] = {};
  if (options_.strings) {
    Values(name_, options_.chosen, got);
  } else {
    std::string error;
    int fd = -1;
    // A name that is the list being read (/dev/stdin of a piped list, or a
    // FIFO naming itself) would take the rest of the list as its key,
    // unchecked.  Looked at by name before it is opened: opening a FIFO
    // waits for a writer, and the list's own writer may be gone.  A regular
    // file opened again reads from an offset of its own.
    struct stat st {};
    const bool named = name_ == "-" ? fstat(STDIN_FILENO, &st) == 0 : stat(name_.c_str(), &st) == 0;
    if (!(named && IsList(st))) {
      // What was checked so far is out before anything that can wait.
      if (!(named && S_ISREG(st.st_mode))) FlushOutput();
      fd = OpenInput(name_, &error);
      // Again once open, in case the name was changed in between.
      if (fd >= 0 && fstat(fd, &st) == 0 && IsList(st)) {
        CloseInput(fd);
        fd = -1;
      }
    }
    if (fd < 0 && error.empty()) error = "file is the list being checked";
    const bool read = fd >= 0 && HashWhole(fd, options_.chosen, got, &error);
    if (fd >= 0) CloseInput(fd);
    if (!read) {
      Complain(name_, error);
      unreadable_++;
      if (!options_.status) EmitName(name_, ": FAILED open or read\n");
      return;
    }
  }
  bool match = true;
  for (int f = 0; f < kNumFunctions; f++) match = match && want[f] == got[f];
  mismatched_ += !match;
  if (options_.status || (match && options_.quiet)) return;
  EmitName(name_, match ? ": OK\n" : ": FAILED\n");
}

int Checker::Finish(std::string_view list, bool read) {
  if (proper_ == 0) {
    // A list that could not be read has had its error said already.
    if (read) Complain(list, "no properly formatted checksum lines found");
    return 1;
  }
  if (!options_.status) {
    Warn(improper_, "line is improperly formatted", "lines are improperly formatted");
    Warn(unreadable_, "listed file could not be read", "listed files could not be read");
    Warn(mismatched_, "computed checksum did NOT match", "computed checksums did NOT match");
  }
  return mismatched_ != 0 || unreadable_ != 0 || (options_.strict && improper_ != 0) ? 1 : 0;
}

}  // namespace hamhash_cli
