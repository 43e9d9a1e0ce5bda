// SPDX-License-Identifier: BSD-2-Clause
// Reading keys: a whole file as one key, or a file's lines as keys.
#ifndef HAMHASH_TOOL_INPUT_H
#define HAMHASH_TOOL_INPUT_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hamhash_cli {

// Puts a descriptor that cannot be read or written on each of 0, 1 and 2
// that is closed, so that no file opened later takes its number: "-" then
// fails with EBADF rather than reading some other file.  Call it first.
void ReserveStandardDescriptors();

// Opens NAME for reading ("-" is standard input).  Returns the descriptor,
// or -1 with the reason in *error (a directory is refused here).
int OpenInput(const std::string &name, std::string *error);

// Closes what OpenInput opened (standard input stays open).
void CloseInput(int fd);

// How many processors this process may run on (taskset, a cgroup's
// cpuset).
int Cores();

// values[f] = function f over the whole content of an open input, from its
// current offset to its end, for each chosen f; the offset is left at the
// end.  Any input (regular files, pipes, devices, files of /proc and /sys
// whose size is not their length) is read and hashed in pieces, in
// constant memory: with more than one core, read ahead on a thread of its
// own while the chosen functions hash it side by side; on one, each piece
// hashed by each function as soon as it is read.  False, with *error,
// when reading fails, when the key is longer than a key can be (said as
// soon as that is known), or when a regular file shrank while it was read.
bool HashWhole(int fd, const bool *chosen, std::uint32_t *values, std::string *error);

// Hands the lines of fd, each without its "\n" (a "\r" before it stays), to
// on_batch a buffer-full at a time, so memory is bounded by the longest
// line, not the input; on_batch returns false to stop reading.  A last line
// without "\n" counts; an input that ends with "\n" has no empty line after
// it.  A line longer than a key can be, or too long to hold in memory, is
// passed over and its number given to on_skipped with the reason.  False,
// with *error, when reading fails, or when a regular file ends before the
// size it had at the start and is smaller now (it shrank while being read;
// a /sys file, which ends before the size it claims, keeps that size).
bool ReadLines(int fd, const std::function<bool(const std::vector<std::string_view> &)> &on_batch,
               const std::function<void(std::uint64_t line, const char *why)> &on_skipped,
               std::string *error);

}  // namespace hamhash_cli

#endif
