// SPDX-License-Identifier: BSD-2-Clause
#include "output.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "functions.h"

namespace hamhash_cli {

namespace {

// "00".."99": two digits per table lookup.
constexpr std::array<char, 200> kDec = [] {
  std::array<char, 200> t{};
  for (std::size_t i = 0; i < 100; i++) {
    t[2 * i] = static_cast<char>('0' + i / 10);
    t[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// The longest run of values: ten decimal digits and a space for each, and
// the second space.
constexpr std::size_t kMaxValues = kNumFunctions * 11 + 1;

// Writes v as 8 lower-case hex digits, all eight at once: each digit's
// nibble spread to a byte of its own (the first digit's in the top byte),
// then turned into its character.
char *Hex(char *out, std::uint32_t v) {
  std::uint64_t x = v;
  x = (x | x << 16) & 0x0000ffff0000ffffU;
  x = (x | x << 8) & 0x00ff00ff00ff00ffU;
  x = (x | x << 4) & 0x0f0f0f0f0f0f0f0fU;
  const std::uint64_t letters = ((x + 0x0606060606060606U) >> 4) & 0x0101010101010101U;
  x += 0x3030303030303030U + letters * ('a' - '0' - 10);
  for (int i = 0; i < 8; i++) out[i] = static_cast<char>(x >> (56 - 8 * i));
  return out + 8;
}

// Writes the chosen values, each followed by a space, and one more space.
char *FormatValues(char *out, const std::uint32_t *values, const bool *chosen, bool decimal) {
  for (int f = 0; f < kNumFunctions; f++) {
    if (!chosen[f]) continue;
    std::uint32_t v = values[f];
    if (!decimal) {
      out = Hex(out, v);
    } else {
      char digits[10];
      char *d = digits + sizeof digits;
      for (; v >= 100; v /= 100) std::memcpy(d -= 2, &kDec[2 * (v % 100)], 2);
      if (v >= 10) {
        std::memcpy(d -= 2, &kDec[2 * v], 2);
      } else {
        *--d = static_cast<char>('0' + v);
      }
      const auto n = static_cast<std::size_t>(digits + sizeof digits - d);
      std::memcpy(out, d, n);
      out += n;
    }
    *out++ = ' ';
  }
  *out++ = ' ';
  return out;
}

bool NeedsEscape(std::string_view name) {
  // One table lookup a byte rather than three tests.
  static constexpr std::array<bool, 256> kEscaped = [] {
    std::array<bool, 256> t{};
    t['\n'] = t['\r'] = t['\\'] = t['\0'] = true;
    return t;
  }();
  for (char c : name)
    if (kEscaped[static_cast<unsigned char>(c)]) return true;
  return false;
}

// Hands name to put(data, size) in pieces, with \n, \r, \ and NUL escaped.
template <typename Put>
void EscapeTo(std::string_view name, Put put) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < name.size(); i++) {
    const char *sub = name[i] == '\n'   ? "\\n"
                      : name[i] == '\r' ? "\\r"
                      : name[i] == '\\' ? "\\\\"
                      : name[i] == '\0' ? "\\0"
                                        : nullptr;
    if (sub == nullptr) continue;
    put(name.data() + start, i - start);
    put(sub, 2);
    start = i + 1;
  }
  put(name.data() + start, name.size() - start);
}

// Hands "[\]head NAME tail" to put, NAME escaped if it needs to be.
template <typename Put>
void Assemble(std::string_view head, std::string_view name, std::string_view tail, Put put) {
  const bool escape = NeedsEscape(name);
  if (escape) put("\\", 1);
  put(head.data(), head.size());
  if (escape) {
    EscapeTo(name, put);
  } else {
    put(name.data(), name.size());
  }
  put(tail.data(), tail.size());
}

// Standard output: one buffer, written with write(2).
char buffer[1 << 18];
std::size_t used = 0;
bool failed = false;
int line_flush = -1;  // stdout is a terminal: -1 until asked
bool progress_shown = false;

void Say(const std::string &msg) {
  EndProgress();
  std::fprintf(stderr, "hamhash: %s\n", msg.c_str());
}

void WriteAll(const char *p, std::size_t n) {
  while (n > 0 && !failed) {
    const ssize_t w = write(STDOUT_FILENO, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      failed = true;
      Say(std::string("write error: ") + std::strerror(w < 0 ? errno : ENOSPC));
      return;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void Flush() {
  WriteAll(buffer, used);
  used = 0;
}

void Put(const char *p, std::size_t n) {
  if (n > sizeof buffer - used) {
    Flush();
    if (n >= sizeof buffer) return WriteAll(p, n);
  }
  if (failed || n == 0) return;  // n 0: p may be null
  std::memcpy(buffer + used, p, n);
  used += n;
}

void EndLine() {
  if (line_flush < 0) line_flush = isatty(STDOUT_FILENO);
  if (line_flush != 0) Flush();
}

// The length of the character at text[i] if it is printable in the
// locale's character set, else 0.
std::size_t PrintableLength(std::string_view text, std::size_t i, std::mbstate_t *state) {
  wchar_t wc = 0;
  const std::size_t len = std::mbrtowc(&wc, text.data() + i, text.size() - i, state);
  const auto c = static_cast<unsigned char>(text[i]);
  if (len == 1 ? c >= 0x20 && c < 0x7f
               : len <= MB_LEN_MAX && len != 0 && iswprint(static_cast<wint_t>(wc)))
    return len;
  *state = std::mbstate_t{};
  return 0;
}

// text in '...', each ' in it as '\''.
std::string SingleQuoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

void EmitLine(const std::uint32_t *values, const bool *chosen, bool decimal,
              std::string_view name) {
  // Most lines: formatted straight into the buffer.
  if (!failed && sizeof buffer - used > kMaxValues + name.size() && !NeedsEscape(name)) {
    char *out = FormatValues(buffer + used, values, chosen, decimal);
    std::memcpy(out, name.data(), name.size());
    out[name.size()] = '\n';
    used = static_cast<std::size_t>(out + name.size() + 1 - buffer);
    return EndLine();
  }
  char head[kMaxValues];
  const std::string_view values_text(
      head, static_cast<std::size_t>(FormatValues(head, values, chosen, decimal) - head));
  Assemble(values_text, name, "\n", Put);
  EndLine();
}

void EmitName(std::string_view name, std::string_view tail) {
  Assemble({}, name, tail, Put);
  EndLine();
}

bool Emit(std::string_view text) {
  Put(text.data(), text.size());
  EndLine();
  return !failed;
}

bool OutputFailed() { return failed; }

bool FlushOutput() {
  Flush();
  return !failed;
}

std::string Quote(std::string_view name, bool always) {
  bool quote = always || name.empty();
  bool special = false;  // a byte that only $'...' can show
  std::mbstate_t state{};
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t len = PrintableLength(name, i, &state);
    const auto c = static_cast<unsigned char>(name[i]);
    special |= len == 0;
    quote |= len == 1 && !std::isalnum(c) && std::strchr("%+,-./:=@_^", c) == nullptr &&
             !(i > 0 && (c == '#' || c == '~'));
    i += len == 0 ? 1 : len;
  }
  if (!quote && !special) return std::string(name);
  if (!special && name.find('\'') != std::string_view::npos &&
      name.find_first_of("\"$`\\!") == std::string_view::npos)
    return "\"" + std::string(name) + "\"";
  // Runs of printable text in '...', runs of other bytes in $'...' as C
  // escapes or three octal digits.
  std::string out;
  std::size_t run = 0;  // where the printable text not yet written starts
  bool dollar = false;  // inside $'...'
  state = std::mbstate_t{};
  for (std::size_t i = 0; i < name.size();) {
    if (const std::size_t len = PrintableLength(name, i, &state)) {
      if (dollar) {
        out += '\'';
        run = i;
        dollar = false;
      }
      i += len;
      continue;
    }
    if (!dollar) {
      if (i > run || out.empty()) out += SingleQuoted(name.substr(run, i - run));
      out += "$'";
      dollar = true;
    }
    const auto c = static_cast<unsigned char>(name[i++]);
    static const char kC[] = "\a\b\t\n\v\f\r";
    const char *e = c != 0 ? std::strchr(kC, c) : nullptr;
    char esc[5];
    std::snprintf(esc, sizeof esc, e != nullptr ? "\\%c" : "\\%03o",
                  e != nullptr ? "abtnvfr"[e - kC] : c);
    out += esc;
  }
  if (dollar) return out + "'";
  if (run < name.size() || name.empty()) out += SingleQuoted(name.substr(run));
  return out;
}

void Complain(const std::string &msg) {
  if (!failed && used != 0) Flush();
  Say(msg);
}

void Complain(std::string_view name, const std::string &msg) { Complain(Quote(name) + ": " + msg); }

void Progress(const std::string &text) {
  std::fprintf(stderr, "\rhamhash: %s", text.c_str());
  progress_shown = true;
}

void EndProgress() {
  if (progress_shown) std::fputs("\r\033[K", stderr);
  progress_shown = false;
}

}  // namespace hamhash_cli
