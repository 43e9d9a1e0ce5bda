// SPDX-License-Identifier: BSD-2-Clause
// hamhash: the key hash values of files, strings and lines, and how the four
// functions spread a list of keys.
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __GLIBC__  // mallopt is glibc's; the BSDs' <malloc.h> is an #error
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "check.h"
#include "functions.h"
#include "help.h"
#include "input.h"
#include "output.h"
#include "stats.h"

namespace {

using hamhash_cli::Complain;
using hamhash_cli::kNumFunctions;

constexpr int kUsageError = 2;
// What the parsing returns when the command goes on.
constexpr int kGoOn = -1;
// Values of long options that have no short letter.
enum { kVersionOpt = 256, kJsonOpt, kQuietOpt, kStatusOpt, kStrictOpt, kFillOpt, kPlotOpt };

// The options of hashing and checking, and of stats: getopt_long's letters
// (':' first, so that a missing argument is told from a bad option) and
// long names.
constexpr char kHashLetters[] = ":f:dslch";
constexpr option kHashNames[] = {{"function", required_argument, nullptr, 'f'},
                                 {"decimal", no_argument, nullptr, 'd'},
                                 {"string", no_argument, nullptr, 's'},
                                 {"lines", no_argument, nullptr, 'l'},
                                 {"check", no_argument, nullptr, 'c'},
                                 {"quiet", no_argument, nullptr, kQuietOpt},
                                 {"status", no_argument, nullptr, kStatusOpt},
                                 {"strict", no_argument, nullptr, kStrictOpt},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, kVersionOpt},
                                 {nullptr, 0, nullptr, 0}};
constexpr char kStatsLetters[] = ":b:h";
constexpr option kStatsNames[] = {{"buckets", required_argument, nullptr, 'b'},
                                  {"fill", required_argument, nullptr, kFillOpt},
                                  {"plot", required_argument, nullptr, kPlotOpt},
                                  {"json", no_argument, nullptr, kJsonOpt},
                                  {"help", no_argument, nullptr, 'h'},
                                  {nullptr, 0, nullptr, 0}};

// The command line, as Parse reads it.
struct Options {
  bool stats = false;  // hamhash stats
  bool chosen[kNumFunctions] = {true, true, true, true};
  bool decimal = false;
  bool strings = false;
  bool lines = false;
  bool check = false;
  hamhash_cli::CheckOptions checking{chosen};
  const char *check_only = nullptr;  // the last option given that needs --check
  std::uint32_t buckets = 1024;      // stats
  bool buckets_given = false;        // stats -b
  std::uint32_t fill = 0;            // stats --fill; 0: the modulo view
  const char *plot = nullptr;        // stats --plot
  bool json = false;                 // stats
  std::vector<std::string> operands;

  Options() = default;
  Options(const Options &) = delete;  // checking points into it
  Options &operator=(const Options &) = delete;
};

// --help and --version: text on stdout, and success only if it was written.
int Info(const char *text) {
  hamhash_cli::Emit(text);
  return hamhash_cli::FlushOutput() ? 0 : 1;
}

int Usage(const std::string &msg) {
  Complain(msg);
  std::fputs("Try 'hamhash --help' for more information.\n", stderr);
  return kUsageError;
}

// What getopt_long found wrong with the option just read (c is '?' or ':'),
// in its own words, with what the user typed quoted.  Its own messages are
// off: they name the path the program was run by and echo control bytes.
// Long options have as value their short letter, or one above 255.
int BadOption(int c, char **argv, const char *shorts, const option *longs) {
  using hamhash_cli::Quote;
  const std::string typed = argv[optind - 1];
  // A ':' is never an option letter, though the option string holds some.
  const bool is_long =
      optopt == 0 || optopt > 255 || (optopt != ':' && std::strchr(shorts, optopt) != nullptr);
  if (optopt != 0 && !(is_long && typed.rfind("--", 0) == 0)) {
    const std::string letter = Quote(std::string(1, static_cast<char>(optopt)), true);
    return Usage(c == ':' ? "option requires an argument -- " + letter
                          : "invalid option -- " + letter);
  }
  const std::string name = typed.substr(2, typed.find('=') - 2);
  std::string known;  // what optopt names, or what the typed name begins
  int matches = 0;
  for (const option *o = longs; o->name != nullptr; o++) {
    if (optopt != 0 ? o->val == optopt : std::strncmp(o->name, name.c_str(), name.size()) == 0) {
      known += std::string(" '--") + o->name + "'";
      matches++;
    }
  }
  if (optopt != 0)
    return Usage("option" + known +
                 (c == ':' ? " requires an argument" : " doesn't allow an argument"));
  if (matches > 1)
    return Usage("option " + Quote(typed, true) + " is ambiguous; possibilities:" + known);
  return Usage("unrecognized option " + Quote(typed, true));
}

// "2", "3,5", "all": which of func2..func5 to print.
bool ParseFunctions(const std::string &list, bool *chosen) {
  std::fill(chosen, chosen + kNumFunctions, list == "all");
  if (list == "all") return true;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    const std::string item = list.substr(start, comma - start);
    if (item.size() != 1 || item[0] < '2' || item[0] > '5') return false;
    chosen[HAMHASH_FUNC2 + item[0] - '2'] = true;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

struct Printer {
  bool chosen[kNumFunctions];
  bool decimal = false;

  void Print(std::string_view key, std::string_view name) const {
    std::uint32_t values[kNumFunctions];
    hamhash_cli::Values(key, chosen, values);
    Print(values, name);
  }

  // A line for each key, named by the key itself: the keys hashed a batch
  // at a time.  In this thread: threads would save no time, the batch call
  // being quick beside the formatting, and cost as much again in processor
  // time.
  void PrintKeys(const std::vector<std::string_view> &keys) {
    batch.Set(keys);
    for (int f = 0; f < kNumFunctions; f++) {
      if (!chosen[f]) continue;
      columns[f].resize(keys.size());
      batch.Hash(hamhash_cli::kFunctions[f], columns[f].data());
    }
    std::uint32_t values[kNumFunctions] = {};
    for (std::size_t i = 0; i < keys.size(); i++) {
      for (int f = 0; f < kNumFunctions; f++)
        if (chosen[f]) values[f] = columns[f][i];
      Print(values, keys[i]);
    }
  }

  void Print(const std::uint32_t *values, std::string_view name) const {
    hamhash_cli::EmitLine(values, chosen, decimal, name);
  }

  hamhash_cli::Keys batch;
  std::vector<std::uint32_t> columns[kNumFunctions];
};

// Runs body(name, fd), which returns an exit status, on each operand opened
// as input; one that cannot be opened is reported and skipped.  Stops once
// output has failed.  Returns the worst status.
template <typename Body>
int ForEachInput(const std::vector<std::string> &names, Body body) {
  int status = 0;
  for (const std::string &name : names) {
    if (hamhash_cli::OutputFailed()) return 1;
    std::string error;
    const int fd = hamhash_cli::OpenInput(name, &error);
    if (fd < 0) {
      Complain(name, error);
      status = 1;
      continue;
    }
    status = std::max(status, body(name, fd));
    hamhash_cli::CloseInput(fd);
  }
  return status;
}

// Hands the lines of fd to on_batch until it returns false or output has
// failed; a line passed over or a read error is reported under name.  Returns
// the exit status.
template <typename OnBatch>
int Lines(const std::string &name, int fd, OnBatch on_batch) {
  int status = 0;
  std::string error;
  const bool read = hamhash_cli::ReadLines(
      fd,
      [&](const std::vector<std::string_view> &batch) {
        return on_batch(batch) && !hamhash_cli::OutputFailed();
      },
      [&](std::uint64_t line, const char *why) {
        Complain(name, "line " + std::to_string(line) + ": " + why);
        status = 1;
      },
      &error);
  if (!read) {
    Complain(name, error);
    status = 1;
  }
  return status;
}

// A count from least to 16777216, in decimal digits only.
bool ParseCount(const char *text, unsigned long least, std::uint32_t *count) {
  char *end = nullptr;
  errno = 0;
  const unsigned long n = std::strtoul(text, &end, 10);
  if (errno != 0 || *text < '0' || *text > '9' || *end != '\0' || n < least || n > (1UL << 24))
    return false;
  *count = static_cast<std::uint32_t>(n);
  return true;
}

// Sets what option c, as getopt_long returns it, says.  Returns kGoOn, or
// the exit status when the option ends the command (--help, --version, a
// bad value).
int SetOption(int c, Options *o) {
  switch (c) {
    case 'f':
      if (!ParseFunctions(optarg, o->chosen))
        return Usage("bad function list " + hamhash_cli::Quote(optarg, true) +
                     ": give 2, 3, 4, 5, a comma list of them, or all");
      return kGoOn;
    case 'd':
      o->decimal = true;
      return kGoOn;
    case 's':
      o->strings = true;
      return kGoOn;
    case 'l':
      o->lines = true;
      return kGoOn;
    case 'c':
      o->check = true;
      return kGoOn;
    case kQuietOpt:
      o->checking.quiet = true;
      o->check_only = "--quiet";
      return kGoOn;
    case kStatusOpt:
      o->checking.status = true;
      o->check_only = "--status";
      return kGoOn;
    case kStrictOpt:
      o->checking.strict = true;
      o->check_only = "--strict";
      return kGoOn;
    case 'b':
      if (!ParseCount(optarg, 2, &o->buckets))
        return Usage("bad bucket count " + hamhash_cli::Quote(optarg, true) +
                     ": give 2 to 16777216");
      o->buckets_given = true;
      return kGoOn;
    case kFillOpt:
      if (!ParseCount(optarg, 1, &o->fill))
        return Usage("bad fill " + hamhash_cli::Quote(optarg, true) +
                     ": give 1 to 16777216 keys a bucket");
      return kGoOn;
    case kPlotOpt:
      o->plot = optarg;
      return kGoOn;
    case kJsonOpt:
      o->json = true;
      return kGoOn;
    case 'h':
      return Info(kHelp);
    case kVersionOpt:
      return Info("hamhash " HAMHASH_VERSION_STRING "\n");
    default:
      return kGoOn;
  }
}

// Reads the command line into *o: "hamhash stats ..." with stats' options,
// else the options of hashing and checking.  Returns kGoOn, or the exit
// status (--help, --version, a usage error).
int Parse(int argc, char **argv, Options *o) {
  opterr = 0;
  o->stats = argc > 1 && std::strcmp(argv[1], "stats") == 0;
  if (o->stats) {
    argc--;
    argv++;
  }
  const char *letters = o->stats ? kStatsLetters : kHashLetters;
  const option *names = o->stats ? kStatsNames : kHashNames;
  for (int c; (c = getopt_long(argc, argv, letters, names, nullptr)) != -1;) {
    const int status = c == '?' || c == ':' ? BadOption(c, argv, letters, names) : SetOption(c, o);
    if (status != kGoOn) return status;
  }
  o->operands.assign(argv + optind, argv + argc);
  if (o->strings && o->lines) return Usage("-s and -l cannot be used together");
  if (o->check && o->lines) return Usage("-c and -l cannot be used together");
  if (!o->check && o->check_only != nullptr)
    return Usage(std::string("the ") + o->check_only +
                 " option is meaningful only when checking values");
  if (o->operands.empty() && o->strings && !o->check) return Usage("-s needs at least one KEY");
  if (o->buckets_given && o->fill != 0) return Usage("-b and --fill cannot be used together");
  if (o->plot != nullptr && o->fill == 0) return Usage("--plot needs --fill");
  if (o->plot != nullptr && *o->plot == '\0') return Usage("--plot needs a file name");
  // With no FILE, standard input.
  if (o->operands.empty()) o->operands.emplace_back("-");
  return kGoOn;
}

int Stats(const Options &o) {
  std::unique_ptr<hamhash_cli::Stats> table;
  try {
    table = std::make_unique<hamhash_cli::Stats>(o.buckets, o.fill);
  } catch (const std::bad_alloc &) {
    Complain("not enough memory for " + std::to_string(o.buckets) + " buckets");
    return 1;
  }
  hamhash_cli::Stats &stats = *table;
  const bool progress = isatty(STDERR_FILENO) != 0;
  std::uint64_t shown = 0;
  bool full = false;  // no memory left for more keys: the figures cannot be had
  // The plot takes its file's place once every key is read: never the
  // place of an input, whose keys would be lost, nor of standard output,
  // whose figures would go to a file with no name left.
  struct stat plot {
  }, out{};
  const bool plot_exists = o.plot != nullptr && stat(o.plot, &plot) == 0;
  const bool plot_is_output = plot_exists && fstat(STDOUT_FILENO, &out) == 0 &&
                              out.st_dev == plot.st_dev && out.st_ino == plot.st_ino;
  bool plot_is_input = false;
  int status = ForEachInput(o.operands, [&](const std::string &name, int fd) {
    if (full) return 1;
    struct stat st {};
    plot_is_input = plot_is_input || (plot_exists && fstat(fd, &st) == 0 &&
                                      st.st_dev == plot.st_dev && st.st_ino == plot.st_ino);
    return Lines(name, fd, [&](const std::vector<std::string_view> &batch) {
      if (!stats.Add(batch)) {
        Complain(name,
                 "not enough memory for " + std::to_string(stats.keys() + batch.size()) + " keys");
        full = true;
        return false;
      }
      if (progress && stats.keys() >= shown + 1000000) {
        shown = stats.keys();
        hamhash_cli::Progress(std::to_string(shown) + " keys");
      }
      return true;
    });
  });
  hamhash_cli::EndProgress();
  if (full) return 1;
  const hamhash_cli::Report report = stats.Finish();
  if (o.plot != nullptr) {
    // A plot of part of the keys would take the place of one of them all.
    std::string error = status != 0      ? "not every key was read"
                        : plot_is_input  ? "input file is output file"
                        : plot_is_output ? "it is standard output"
                                         : "";
    if (!error.empty() || !hamhash_cli::WriteWhole(o.plot, FormatSvg(report), &error)) {
      Complain(o.plot, "cannot write the plot: " + error);
      status = 1;
    }
  }
  const std::string text = o.json ? FormatJson(report) : FormatTable(report);
  if (!hamhash_cli::Emit(text) || !hamhash_cli::FlushOutput()) status = 1;
  return status;
}

// --check: each list's lines checked in turn.
int Check(Options &o) {
  o.checking.decimal = o.decimal;
  o.checking.strings = o.strings;
  return ForEachInput(o.operands, [&](const std::string &name, int fd) {
    hamhash_cli::Checker checker(o.checking, fd);
    const int read = Lines(name, fd, [&](const std::vector<std::string_view> &batch) {
      checker.Lines(batch);
      return true;
    });
    return std::max(read, checker.Finish(name, read == 0));
  });
}

// A line for each file, or with -l for each of its lines.
int HashFiles(const Options &o, Printer *printer) {
  return ForEachInput(o.operands, [&](const std::string &name, int fd) {
    if (o.lines)
      return Lines(name, fd, [&](const std::vector<std::string_view> &batch) {
        printer->PrintKeys(batch);
        return true;
      });
    std::uint32_t values[kNumFunctions] = {};
    std::string error;
    if (!hamhash_cli::HashWhole(fd, o.chosen, values, &error)) {
      Complain(name, error);
      return 1;
    }
    printer->Print(values, name);
    return 0;
  });
}

int Main(int argc, char **argv) {
  Options o;
  int status = Parse(argc, argv, &o);
  if (status != kGoOn) return status;
  if (o.stats) return Stats(o);
  Printer printer{};
  std::copy(o.chosen, o.chosen + kNumFunctions, printer.chosen);
  printer.decimal = o.decimal;
  if (o.check) {
    status = Check(o);
  } else if (o.strings) {
    for (const std::string &key : o.operands) printer.Print(key, key);
    status = 0;
  } else {
    status = HashFiles(o, &printer);
  }
  return hamhash_cli::FlushOutput() ? status : 1;
}

// operator new's last resort.  Where a large block failed, std::bad_alloc
// is thrown as usual and caught where it can be; but where memory is used
// up to the last few bytes, the exception itself cannot be allocated and
// throwing it would abort: the command then ends here, as coreutils' do.
void OutOfMemory() {
  // Freed, a block larger than malloc caches by size is free for any size.
  // Volatile: a malloc freed unused may be dropped otherwise (clang does).
  void *volatile room = std::malloc(4096);
  if (room == nullptr) {
    static constexpr char kMsg[] = "hamhash: memory exhausted\n";
    // Nothing more can be done if even this fails; the status still says.
    const ssize_t told = write(STDERR_FILENO, kMsg, sizeof kMsg - 1);
    static_cast<void>(told);
    _exit(1);
  }
  std::free(room);
  throw std::bad_alloc();
}

}  // namespace

int main(int argc, char **argv) {
  std::set_new_handler(OutOfMemory);
  hamhash_cli::ReserveStandardDescriptors();
#ifdef M_ARENA_MAX
  // One malloc arena for every thread: glibc's arena for each new thread
  // reserves 128 MiB of address space, which under a limit on it (ulimit
  // -v) would leave that much less room for keys.  The threads allocate
  // next to nothing, so sharing costs nothing.
  mallopt(M_ARENA_MAX, 1);
#endif
  std::setlocale(LC_CTYPE, "");  // which bytes of a name messages may show as they are
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc &) {  // the few small allocations not caught where they are made
    Complain("not enough memory");
    return 1;
  }
}
