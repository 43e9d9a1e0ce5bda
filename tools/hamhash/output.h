// SPDX-License-Identifier: BSD-2-Clause
// Writing results, one line per key in the form of sha256sum's, and messages.
#ifndef HAMHASH_TOOL_OUTPUT_H
#define HAMHASH_TOOL_OUTPUT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace hamhash_cli {

// Writes a result line to stdout: the chosen values, hex (8 digits) or
// decimal, one space apart, then two spaces and the name.  A name with a
// newline, carriage return, backslash or NUL is written with those escaped
// as \n, \r, \\ and \0, and the line starts with a backslash.
void EmitLine(const std::uint32_t *values, const bool *chosen, bool decimal, std::string_view name);

// Writes the name, escaped as in a result line (with the line's leading
// backslash when it needs one), then tail: "NAME: OK\n".
void EmitName(std::string_view name, std::string_view tail);

// Writes text to stdout; false when output has failed.  Output is gathered
// in one buffer and written with write(2) when it fills, at the end of a
// line when stdout is a terminal, before a message, and by FlushOutput.
bool Emit(std::string_view text);

// True once a write to stdout has failed (said once, as "write error: ...");
// nothing is written after that.
bool OutputFailed();

// Writes what is buffered; false when output has failed.
bool FlushOutput();

// A name as messages show it, quoted for the shell as coreutils does: plain
// names as they are, others in '...', and bytes that are not printable as
// $'\n' or $'\033', so that no name can put a control byte on stderr.
// always: quote even a plain name.
std::string Quote(std::string_view name, bool always = false);

// Prints "hamhash: msg" on stderr, after what stdout has pending and after
// clearing a progress line.
void Complain(const std::string &msg);

// Prints "hamhash: NAME: msg", NAME quoted.
void Complain(std::string_view name, const std::string &msg);

// Shows "hamhash: text" on stderr, over the progress line before it; the
// next message or EndProgress clears it.
void Progress(const std::string &text);
void EndProgress();

}  // namespace hamhash_cli

#endif
