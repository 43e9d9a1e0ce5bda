// Each function against its plain per-byte loop in product form (the way
// peer implementations write it), over the same keys:
//   throughput/F/VARIANT/LEN  independent calls on one key
//   latency/F/VARIANT/LEN     each call's key depends on the value before,
//                             as in a table probe
// bench/ratios.py turns the JSON output into a table of ratios.
#include <benchmark/benchmark.h>
#include <hash_ext.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reference.h"

namespace {

// The plain loop, behind a call as the library is, so both pay the same.
template <std::uint32_t (*Loop)(const unsigned char *, std::size_t)>
__attribute__((noinline)) u_int32_t Plain(const void *key, u_int32_t len) {
  return Loop(static_cast<const unsigned char *>(key), len);
}

constexpr int kLengths[] = {1, 2, 4, 8, 16, 32, 64, 256, 4096, 1 << 20};

constexpr ham_hash_fn kPlain[] = {Plain<ref::func2>, Plain<ref::func3>, Plain<ref::func4>,
                                  Plain<ref::func5>};

std::vector<unsigned char> Keys(std::size_t len) {
  std::vector<unsigned char> buf(len + 8);
  for (std::size_t i = 0; i < buf.size(); i++) buf[i] = static_cast<unsigned char>(i * 131 + 17);
  return buf;
}

void Throughput(benchmark::State &state, ham_hash_fn f) {
  const auto len = static_cast<u_int32_t>(state.range(0));
  const std::vector<unsigned char> buf = Keys(len);
  for (auto _ : state) {
    const unsigned char *key = buf.data();
    benchmark::DoNotOptimize(key);
    benchmark::DoNotOptimize(f(key, len));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * len);
}

void Latency(benchmark::State &state, ham_hash_fn f) {
  const auto len = static_cast<u_int32_t>(state.range(0));
  const std::vector<unsigned char> buf = Keys(len);
  u_int32_t h = 0;
  for (auto _ : state) h = f(buf.data() + (h & 7), len);
  benchmark::DoNotOptimize(h);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * len);
}

}  // namespace

int main(int argc, char **argv) {
  for (int i = 0; i < 4; i++) {
    const ref::Func &lib = ref::kFuncs[i];
    for (const auto &[variant, f] : {std::pair{"lib", lib.lib}, std::pair{"plain", kPlain[i]}}) {
      for (const auto &[kind, run] :
           {std::pair{"throughput", &Throughput}, std::pair{"latency", &Latency}}) {
        const std::string name = std::string(kind) + "/" + lib.name + "/" + variant;
        auto *b = benchmark::RegisterBenchmark(name.c_str(), run, f);
        for (int len : kLengths) b->Arg(len);
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
