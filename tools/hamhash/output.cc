#include "output.h"

#include <cerrno>
#include <cstring>

#include "functions.h"

namespace hamhash {

std::string FormatLine(const std::uint32_t *values, const bool *chosen, bool decimal,
                       std::string_view name) {
  const bool escape = name.find_first_of("\n\r\\") != std::string_view::npos;
  std::string line = escape ? "\\" : "";
  char buf[16];
  for (int f = 0; f < kNumFunctions; f++) {
    if (!chosen[f]) continue;
    std::snprintf(buf, sizeof buf, decimal ? "%u " : "%08x ", static_cast<unsigned>(values[f]));
    line += buf;
  }
  line += ' ';
  if (!escape) {
    line += name;
  } else {
    for (char c : name) {
      if (c == '\n') {
        line += "\\n";
      } else if (c == '\r') {
        line += "\\r";
      } else if (c == '\\') {
        line += "\\\\";
      } else {
        line += c;
      }
    }
  }
  line += '\n';
  return line;
}

void Complain(const std::string &msg) { std::fprintf(stderr, "hamhash: %s\n", msg.c_str()); }

namespace {
bool write_failed = false;

bool Failed() {
  if (!write_failed) Complain(std::string("write error: ") + std::strerror(errno));
  write_failed = true;
  return false;
}
}  // namespace

bool Emit(std::string_view text) {
  if (write_failed) return false;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return Failed();
  return true;
}

bool OutputFailed() { return write_failed; }

bool FinishOutput() {
  if (write_failed) return false;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return Failed();
  return true;
}

}  // namespace hamhash
