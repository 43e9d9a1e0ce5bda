#!/usr/bin/env python3
"""Reads hamhash_bench's JSON (run with repetitions) from a file or stdin and
prints, for each function and key length, the median time per call of the
library and of the plain loop, and their ratio (plain / library: above 1 means
the library is faster), as a Markdown table."""
import json
import sys


def main():
    data = json.load(open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin)
    times = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name", "median") != "median":
            continue
        kind, func, variant, length = b["run_name"].split("/")
        times[(kind, func, int(length), variant)] = b["real_time"]
    keys = sorted({(f, n) for (_, f, n, _) in times})
    print("| function | key bytes | throughput lib ns | plain ns | ratio "
          "| latency lib ns | plain ns | ratio |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for func, n in keys:
        cells = []
        for kind in ("throughput", "latency"):
            lib, plain = times[(kind, func, n, "lib")], times[(kind, func, n, "plain")]
            cells += ["%.1f" % lib, "%.1f" % plain, "**%.2fx**" % (plain / lib)]
        print("| %s | %d | %s |" % (func, n, " | ".join(cells)))


if __name__ == "__main__":
    main()
