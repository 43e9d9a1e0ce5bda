// SPDX-License-Identifier: BSD-2-Clause
// The C++ front built with -fno-exceptions: every form gives the reference
// value, and each spot that throws elsewhere ends the process with SIGABRT
// (no truncated length, no value written).  A plain program: GoogleTest is
// built with exceptions.
#include <hamhash.hpp>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>
#if !defined(_WIN32)
#include <csignal>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "reference.h"

namespace {

int failures = 0;

void Expect(bool ok, const char *what, const std::string &key) {
  if (!ok) {
    std::fprintf(stderr, "FAIL: %s, key of %zu bytes\n", what, key.size());
    failures++;
  }
}

struct Front {
  std::uint32_t (*key)(std::string_view);
  std::uint32_t (*bytes)(const void *, std::size_t);
  std::size_t (*hasher)(std::string_view);
  ham_hash_fn lib;
};

template <class H>
std::size_t Hash(std::string_view key) {
  return H{}(key);
}

const Front kFronts[] = {
    {hamhash::func2, hamhash::func2, Hash<hamhash::hash2>, __ham_func2},
    {hamhash::func3, hamhash::func3, Hash<hamhash::hash3>, __ham_func3},
    {hamhash::func4, hamhash::func4, Hash<hamhash::hash4>, __ham_func4},
    {hamhash::func5, hamhash::func5, Hash<hamhash::hash5>, __ham_func5},
};

void CheckValues() {
  std::vector<std::string> keys = {"", std::string(1, '\0'), "abc", "abcdefghi", "\xff\xff"};
  for (std::size_t len = 1; len <= 200; len += 13) {
    keys.push_back(std::string());
    for (std::size_t i = 0; i < len; i++) keys.back() += static_cast<char>(i * 151 + 7);
  }
  for (std::size_t f = 0; f < std::size(kFronts); f++) {
    const Front &front = kFronts[f];
    std::vector<std::uint32_t> values(keys.size());
    hamhash::many(front.lib, keys, values);
    for (std::size_t i = 0; i < keys.size(); i++) {
      const std::string &k = keys[i];
      const std::uint32_t want =
          ref::kFuncs[f].reference(reinterpret_cast<const unsigned char *>(k.data()), k.size());
      Expect(front.key(k) == want, "funcN(string_view)", k);
      Expect(front.bytes(k.data(), k.size()) == want, "funcN(const void *, size_t)", k);
      Expect(front.hasher(k) == want, "hashN", k);
      Expect(values[i] == want, "many", k);
    }
  }
}

#if !defined(_WIN32)
// Runs call in a child; true if it ended by SIGABRT.
template <class Call>
bool Aborts(Call call) {
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    call();
    _exit(0);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) &&
         WTERMSIG(status) == SIGABRT;
}

// One byte more than the 32-bit length can say, mapped with no access: a
// read before the check would fault with SIGSEGV, not abort.
void CheckAborts() {
  if (sizeof(std::size_t) < 8) return;
  const auto len = static_cast<std::size_t>(0x100000000ULL);
  void *map = mmap(nullptr, len, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (map == MAP_FAILED) {
    std::perror("mmap");
    failures++;
    return;
  }
  const std::string_view key(static_cast<const char *>(map), len);
  const std::string big = "a 4 GiB key";
  for (const Front &f : kFronts) {
    Expect(Aborts([&] { f.key(key); }), "funcN(string_view) aborts", big);
    Expect(Aborts([&] { f.bytes(key.data(), len); }), "funcN(const void *, size_t) aborts", big);
    Expect(Aborts([&] { f.hasher(key); }), "hashN aborts", big);
  }
  const std::string_view keys[] = {"abc", key};
  std::uint32_t values[] = {7, 7};
  Expect(Aborts([&] { hamhash::many(__ham_func2, keys, values); }), "many aborts", big);
  const std::string_view three[] = {"a", "b", "c"};
  Expect(Aborts([&] { hamhash::many(__ham_func2, three, values); }),
         "many with fewer values aborts", "");
  munmap(map, len);
}
#endif

}  // namespace

int main() {
  CheckValues();
#if !defined(_WIN32)
  CheckAborts();
#endif
  if (failures == 0) std::puts("the front without exceptions: right values, aborts where it throws");
  return failures == 0 ? 0 : 1;
}
