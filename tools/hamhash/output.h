// Writing results: one line per key, in the form of sha256sum's.
#ifndef HAMHASH_TOOL_OUTPUT_H
#define HAMHASH_TOOL_OUTPUT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace hamhash {

// The chosen values, hex (8 digits) or decimal, one space apart, then two
// spaces and the name.  A name with a newline, carriage return or backslash
// is written with those escaped and the line starts with a backslash.
std::string FormatLine(const std::uint32_t *values, const bool *chosen, bool decimal,
                       std::string_view name);

// Prints msg as "hamhash: msg" on stderr.
void Complain(const std::string &msg);

// Writes text to stdout; false (after saying why) when it cannot be written.
bool Emit(std::string_view text);

// True once a write to stdout has failed; later writes are not tried.
bool OutputFailed();

// Flushes stdout; false (after saying why) when that fails.
bool FinishOutput();

}  // namespace hamhash

#endif
