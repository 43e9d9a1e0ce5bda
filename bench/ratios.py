#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Reads hamhash_bench's JSON (run with --benchmark_repetitions) from one or
more files, one per run of the bench, or from stdin, and prints, as Markdown, a
legend and one table of ratios: key set x mode in the rows, function x baseline
in the columns.  A ratio is the baseline's time over the library's, taken in
each repetition (the bench times them side by side) and then the median over
all repetitions of all runs (above 1, the library is faster); a cell below its
target is marked with a '!'.  The last row gives the lowest ratio of each
column (for the placement controls, the one farthest from 1.00), and a list of
the cells below target follows: information, never a failure.  A second
table gives the update calls of hamhash.h against the functions (the rows of
mode "update"), and the last ones the fast calls hamhash2 .. 5 (the rows of
modes "page" and "chain"): one table for single keys, one for packed short
keys, and the table of their floors, each cell against its floor."""
import argparse
import json
import statistics
import sys

FUNCS = ["__ham_func2", "__ham_func3", "__ham_func4", "__ham_func5"]
# (column heading, function, numerator variant, denominator variant)
COLUMNS = [
    ("func2 / plain", "__ham_func2", "plain", "lib"),
    ("func3 / eight", "__ham_func3", "eight", "lib"),
    ("func3 / plain", "__ham_func3", "plain", "lib"),
    ("func4 / eight", "__ham_func4", "eight", "lib"),
    ("func4 / plain", "__ham_func4", "plain", "lib"),
    ("func5 / plain", "__ham_func5", "plain", "lib"),
    ("eight-step cost, func3", "__ham_func3", "plain", "eight"),
    ("eight-step cost, func4", "__ham_func4", "plain", "eight"),
    ("placement, func2", "__ham_func2", "again", "plain"),
    ("placement, func3", "__ham_func3", "again", "eight"),
    ("placement, func4", "__ham_func4", "again", "eight"),
    ("placement, func5", "__ham_func5", "again", "plain"),
    ("func2 lib / many", "__ham_func2", "lib", "many"),
    ("func3 lib / many", "__ham_func3", "lib", "many"),
    ("func4 lib / many", "__ham_func4", "lib", "many"),
    ("func5 lib / many", "__ham_func5", "lib", "many"),
]

# hamhash_many against the library one key at a time, in bulk: the least
# each key set must show.
MANY_TARGETS = {"words": 2.0, "bin16": 2.0, "bin8": 1.5, "mixed": 1.5, "paths": 1.5,
                "bin4096x16": 1.5, "bin4096": 0.95, "words3": 0.8}

LEGEND = """\
Legend
- Rows: a key set and a mode. bin4, bin8, bin16, bin4096: random binary keys
  of 4, 8, 16, 4096 bytes (bin4096: four of them, bin4096x16: sixteen);
  mixed: random binary keys of 1 to 32 bytes; words: 3 to 12 random
  letters (words3: the same, given to hamhash_many three at a time); paths:
  file names under /usr; file: the lines of --keys FILE.
  bulk: independent keys, each value counted into a bucket table (a table
  load, a rehash). probe: the next key is picked by the value before (a chain
  of table probes), so calls cannot overlap.
- Columns "funcN / BASE": time of baseline BASE over the library's time, on
  the same keys, timed side by side in each repetition; the median over all
  repetitions of all runs given. Above 1.00 the library is faster.
  plain: the per-byte loop in product form (h = h * 33 + c and so on).
  eight: the eight-step loop entered by a switch (Duff's device), product
  form, untuned. Both baselines are in their own translation unit at -O2.
- "eight-step cost": plain over eight, the baselines alone: what the
  eight-step structure itself costs (below 1) or gains against the plain loop.
- "placement": the baseline's second copy over the first (plain for func2
  and func5, eight for func3 and func4), the same machine code at another
  address: how far it strays from 1.00 is how far placement alone moves a
  cell in this run.
- "funcN lib / many" (bulk only): the library one key at a time over
  hamhash_many on the whole set (words3: three keys a call), both timed side
  by side; above 1.00 the batch call is faster. "many ns/key" is its time.
- Targets: funcN / eight >= 1.00 (func3, func4); funcN / plain >= 1.00 (func2,
  func5); bin4096 probe: func3 / plain >= 1.30, func4 / plain >= 1.45;
  lib / many: words and bin16 >= 2.00; bin8, mixed, paths and bin4096x16
  >= 1.50; bin4096 >= 0.95; words3 >= 0.80.
  '!' marks a cell below its target (as printed, to two places)."""


UPDATE_LEGEND = """\
Update calls
- Rows: a key set, each key hashed as one piece that does not start a key,
  in bulk's pass.
- Columns "funcN update": time of __ham_funcN over that of hamhash_updateN
  on the same keys, each piece from a fixed running value; "funcN chain":
  the same with the running value carried from key to key, as from piece to
  piece of one long key, so each call waits for the one before. Timed side
  by side in each repetition; the median over all repetitions of all runs
  given. Above 1.00 the update call is faster.
- Target: update >= 0.95 on bin4096 (4 KiB pieces); the other cells are for
  information. '!' marks a cell below it."""


def update_table(reps, nkeys, order):
    """Prints the table of the update rows; returns the targets missed."""
    keysets = sorted({k for m, k, _ in reps if m == "update"},
                     key=lambda k: (order.index(k) if k in order else len(order), k))
    if not keysets:
        return []
    print()
    print(UPDATE_LEGEND)
    print()
    variants = ("update", "chain")
    print("| key set | lib ns/key (func2..5) | update ns/key (func2..5) | " +
          " | ".join("%s %s" % (f[-5:], v) for f in FUNCS for v in variants) + " |")
    print("|---|---|---|" + "---:|" * (len(FUNCS) * len(variants)))
    missed = []
    for keyset in keysets:
        runs = [reps.get(("update", keyset, f), []) for f in FUNCS]
        ns = {v: " ".join("-" if not r else "%.1f" % (
            statistics.median(x[v] for x in r) / nkeys[keyset]) for r in runs)
            for v in ("lib", "update")}
        cells = []
        for f, r in zip(FUNCS, runs):
            for v in variants:
                if not r or v not in r[0]:
                    cells.append("")
                    continue
                ratio = statistics.median(x["lib"] / x[v] for x in r)
                mark = ""
                if v == "update" and keyset == "bin4096" and round(ratio, 2) < 0.95:
                    mark = "!"
                    missed.append("%s update %s: %.2f < 0.95" % (keyset, f[-5:], ratio))
                cells.append("%.2f%s" % (ratio, mark))
        print("| %s | %s | %s | %s |" % (keyset, ns["lib"], ns["update"], " | ".join(cells)))
    return missed


FAST_LEGEND = """\
The fast calls
- Modes: page, the keys back to back in one buffer, as on a page of keys,
  hashed one after another, each value stored to its own slot; chain, the
  same keys, each read one byte further on when the value before was odd, so
  that each call waits for the last. key32 .. key1M: one key of 32 B to
  1 MiB, hashed over and over (as many calls as make 64 KiB); user: user:N
  for N below a million; the other sets as above, packed.
- "fast / lib": time of __ham_funcN over that of hamhashN; "fast / best":
  the faster of __ham_funcN and the plain loop over hamhashN; "update /
  lib": __ham_funcN over hamhash_updateN(0, key, len); "lib / many":
  __ham_funcN one key after another over hamhash_many with it as fn; "fast
  / many(fast)": the same with hamhashN. "XXH32 XXH3 ns/key": Debian's
  xxhash on the same keys, a peer for reference (absent when the bench was
  built without it); "XXH3(path)" XXH3 from its header, inlined and built
  for the instruction set of the path that runs, the peer of the floors.
  Above 1.00 the fast call is faster.
- '!' marks a cell below its floor (as printed, to two places): the floors
  are listed in the last table, which gives each floor's lowest cell."""

SHORT_SETS = ["bin4", "bin8", "bin16", "words", "mixed", "user", "paths"]
SINGLE_SETS = ["key32", "key64", "key256", "key1K", "key4K", "key64K", "key1M"]
# func5's floors where a kernel runs (the avx2 and avx512 paths), by the
# compiler the bench was built with; elsewhere func5 keeps its chain.
KERNEL_PATHS = ("avx2", "avx512")


def func5(clang, gcc, elsewhere):
    return {"clang": clang, "gcc": gcc, "elsewhere": elsewhere}


# (short name, measure, modes, key sets, numerator variants, denominator, floor per function)
FLOORS = [
    ("chain 32 B", "one key, each call waiting on the last, vs __ham_funcN: 32 B", ["chain"], ["key32"],
     ["lib"], "fast", [1.2, 1.2, 1.2, 0.97]),
    ("chain 64 B", "same, 64 B", ["chain"], ["key64"], ["lib"], "fast", [1.5, 1.5, 1.5, 0.97]),
    ("chain 256 B", "same, 256 B", ["chain"], ["key256"], ["lib"], "fast",
     [None, None, None, func5(1.5, 1.3, 0.97)]),
    ("chain 1 KiB", "same, 1 KiB", ["chain"], ["key1K"], ["lib"], "fast", [8, 6, 5, func5(3, 2, 0.97)]),
    ("chain 4 KiB-1 MiB", "same, 4 KiB, 64 KiB, 1 MiB", ["chain"], ["key4K", "key64K", "key1M"], ["lib"], "fast",
     [10, 8, 6, func5(4, 3, 0.97)]),
    ("update 4 KiB", "hamhash_updateN(0, key, 4096) vs __ham_funcN", ["chain"], ["key4K"], ["lib"], "update",
     [6, 6, 5, func5(4, 3, 0.97)]),
    ("many 16 x 4 KiB", "hamhash_many, 16 keys of 4 KiB, vs a loop of __ham_funcN", ["page"], ["bin4096x16"],
     ["lib"], "many", [8, 8, 6, func5(6, 6, 1.5)]),
    ("short keys", "short keys (4, 8, 16 B, words, mixed 1-32, user:N, paths), packed, one after another "
     "and chained: vs the faster of __ham_funcN and the plain loop", ["page", "chain"],
     SHORT_SETS, ["lib", "plain"], "fast", [0.9] * 4),
    ("many words, bin16", "hamhash_many on packed words and bin16 vs __ham_funcN", ["page"], ["words", "bin16"],
     ["lib"], "many", [2.0] * 4),
    ("many bin8, mixed, paths", "hamhash_many on packed bin8, mixed and paths vs __ham_funcN", ["page"],
     ["bin8", "mixed", "paths"], ["lib"], "many", [1.5] * 4),
    ("many(fast) short", "hamhash_many(hamhashN) on packed bin8, bin16, words, mixed, paths vs a loop of "
     "hamhashN", ["page"], ["bin8", "bin16", "words", "mixed", "paths"], ["fast"], "fastmany", [0.95] * 4),
    ("XXH3 64 KiB", "one key of 64 KiB: time of XXH3 built for the same path over hamhashN's",
     ["page", "chain"], ["key64K"], ["xxh3path"], "fast", [None, 0.6, 0.6, None]),
    ("hamhash2 64 KiB", "one key of 64 KiB: hamhash3's time over hamhash2's", ["page", "chain"], ["key64K"],
     ["fast3"], "fast", [0.9, None, None, None]),
    ("XXH3 chain 64 B", "64 B chained: time of XXH3 built for the same path over hamhashN's", ["chain"],
     ["key64"], ["xxh3path"], "fast", [None, 0.7, None, None]),
]


def fast_tables(reps, nkeys, ctx):
    """Prints the fast calls' tables; returns the floors missed."""
    if not any(m in ("page", "chain") for m, _, _ in reps):
        return []
    kernel = ctx.get("path") in KERNEL_PATHS
    compiler = "clang" if "clang" in ctx.get("compiler", "").lower() else "gcc"

    def pick(t):
        if isinstance(t, dict):
            return t[compiler] if kernel else t["elsewhere"]
        return t

    def ratio(mode, keyset, func, nums, den):
        runs = reps.get((mode, keyset, func), [])
        if not runs or den not in runs[0] or any(v not in runs[0] for v in nums):
            return None
        return statistics.median(min(r[v] for v in nums) / r[den] for r in runs)

    def floor(mode, keyset, f, nums, den):
        for _, _, modes, sets, fnums, fden, floors in FLOORS:
            if mode in modes and keyset in sets and fnums == nums and fden == den:
                return pick(floors[f])
        return None

    def ns(mode, keyset, variants):
        out = []
        for v, f in variants:
            runs = reps.get((mode, keyset, f), [])
            out.append("-" if not runs or v not in runs[0] else
                       "%.1f" % (statistics.median(r[v] for r in runs) / nkeys[keyset]))
        return " ".join(out)

    def table(title, keysets, columns):
        rows = [(k, m) for k in keysets for m in ("page", "chain")
                if any((m, k, f) in reps for f in FUNCS)]
        if not rows:
            return
        print()
        print(title)
        print()
        heads = ["func%s %s" % (f[-1], head) for head, _, _ in columns for f in FUNCS]
        print("| key set | mode | fast ns/key (func2..5) | XXH32 XXH3 XXH3(path) ns/key | " +
              " | ".join(heads) + " |")
        print("|---|---|---|---|" + "---:|" * len(heads))
        for keyset, mode in rows:
            cells = []
            for _, nums, den in columns:
                for i, f in enumerate(FUNCS):
                    r = ratio(mode, keyset, f, nums, den)
                    if r is None:
                        cells.append("")
                        continue
                    t = floor(mode, keyset, i, nums, den)
                    cells.append("%.2f%s" % (r, "!" if t is not None and round(r, 2) < t else ""))
            print("| %s | %s | %s | %s | %s |" % (
                keyset, mode, ns(mode, keyset, [("fast", f) for f in FUNCS]),
                ns(mode, keyset, [("xxh32", FUNCS[0]), ("xxh3", FUNCS[0]), ("xxh3path", FUNCS[0])]),
                " | ".join(cells)))

    print()
    print(FAST_LEGEND)
    others = sorted({k for m, k, _ in reps if m in ("page", "chain")} -
                    set(SINGLE_SETS) - set(SHORT_SETS))
    table("Single keys", SINGLE_SETS,
          [("fast / lib", ["lib"], "fast"), ("update / lib", ["lib"], "update")])
    table("Packed keys", SHORT_SETS + others,
          [("fast / best", ["lib", "plain"], "fast"), ("lib / many", ["lib"], "many"),
           ("fast / many(fast)", ["fast"], "fastmany")])

    print()
    print("Floors: each cell the lowest of its rows (and where, when several), "
          "then its floor; func5's are %s" % (
              "its kernels' with %s" % compiler if kernel else "its chain's (no kernel on this path)"))
    print()
    print("| measure | func2 | func3 | func4 | func5 |")
    print("|---|---|---|---|---|")
    missed = []
    for short, measure, modes, sets, nums, den, floors in FLOORS:
        floors = [pick(t) for t in floors]
        cells = []
        for i, f in enumerate(FUNCS):
            found = [(ratio(m, k, f, nums, den), k, m) for m in modes for k in sets]
            found = [x for x in found if x[0] is not None]
            if not found or floors[i] is None:
                cells.append("-")
                continue
            r, k, m = min(found)
            where = " (%s %s)" % (k, m) if len(found) > 1 else ""
            mark = ""
            if round(r, 2) < floors[i]:
                mark = "!"
                missed.append("%s %s%s: %.2f < %g" % (short, f[-5:], where, r, floors[i]))
            cells.append("%.2f%s%s >= %g" % (r, mark, where, floors[i]))
        print("| %s | %s |" % (measure, " | ".join(cells)))
    return missed


def target(column, keyset, mode):
    head = column[0]
    if head.startswith(("eight-step", "placement")):
        return None
    if head.endswith("/ many"):
        return MANY_TARGETS.get(keyset) if mode == "bulk" else None
    if keyset == "bin4096" and mode == "probe":
        if head == "func3 / plain":
            return 1.30
        if head == "func4 / plain":
            return 1.45
    if head in ("func3 / plain", "func4 / plain"):
        return None
    return 1.00


def farthest(a, b):
    return a if abs(a - 1) >= abs(b - 1) else b


def main():
    parser = argparse.ArgumentParser(
        usage="hamhash_bench --benchmark_repetitions=N --benchmark_format=json ... | %(prog)s\n"
              "       %(prog)s RUN.json...",
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("runs", nargs="*", metavar="RUN.json",
                        help="hamhash_bench's JSON output, one file per run (default: stdin)")
    args = parser.parse_args()
    files = [json.load(open(f)) for f in args.runs] or [json.load(sys.stdin)]
    data = files[0]
    # Every repetition times all variants of a function side by side, so a
    # ratio is taken within each repetition, and the median over all the
    # repetitions of all the runs given is shown.
    reps, nkeys = {}, {}
    for run in files:
        for b in run["benchmarks"]:
            if b.get("run_type") != "iteration":
                continue
            mode, keyset, func = b["run_name"].split("/")
            reps.setdefault((mode, keyset, func), []).append(b)
            nkeys[keyset] = b["keys"]

    def ratio(mode, keyset, func, num, den):
        runs = reps.get((mode, keyset, func), [])
        if not runs or num not in runs[0] or den not in runs[0]:
            return None
        return statistics.median(r[num] / r[den] for r in runs)

    def ns(mode, keyset, func, variant):
        runs = reps.get((mode, keyset, func))
        if not runs or variant not in runs[0]:
            return None
        return statistics.median(r[variant] for r in runs)

    # The bench's order: fixed lengths, then mixed, then long, then --keys.
    order = ["bin4", "bin8", "bin16", "mixed", "words", "words3", "paths", "bin4096",
             "bin4096x16", "file"]
    rows = sorted({(k, m) for m, k, _ in reps if m in ("bulk", "probe")},
                  key=lambda r: (order.index(r[0]) if r[0] in order else len(order), r))

    ctx = data.get("context", {})
    print(LEGEND)
    print()
    print("Host %s, path %s. Compiler %s; library flags: %s%s; %d run(s) of %s repetitions." % (
        ctx.get("cpu", "?"), ctx.get("path", "?"),
        ctx.get("compiler", "?"), ctx.get("library_flags", "?").strip(),
        ", portable steps" if ctx.get("library_steps") == "portable" else "",
        len(files), data["benchmarks"][0].get("repetitions", "?")))
    print()
    print("| key set | mode | lib ns/key (func2..5) | many ns/key | " +
          " | ".join(c[0] for c in COLUMNS) + " |")
    print("|---|---|---|---|" + "---:|" * len(COLUMNS))
    lowest = [None] * len(COLUMNS)
    missed = []
    for keyset, mode in rows:
        cells = []
        for i, col in enumerate(COLUMNS):
            head, func, num, den = col
            r = ratio(mode, keyset, func, num, den)
            if r is None:
                cells.append("")
                continue
            # A placement column shows how far a cell can stray, either way.
            pick = farthest if head.startswith("placement") else min
            lowest[i] = r if lowest[i] is None else pick(lowest[i], r)
            t = target(col, keyset, mode)
            mark = ""
            if t is not None and round(r, 2) < t:
                mark = "!"
                missed.append("%s %s %s: %.2f < %.2f" % (keyset, mode, head, r, t))
            cells.append("%.2f%s" % (r, mark))
        # A time is one pass over the set.
        def per_key(variant):
            return " ".join("-" if ns(mode, keyset, f, variant) is None
                            else "%.1f" % (ns(mode, keyset, f, variant) / nkeys[keyset])
                            for f in FUNCS)
        print("| %s | %s | %s | %s | %s |" % (keyset, mode, per_key("lib"), per_key("many"),
                                             " | ".join(cells)))
    print("| **lowest** (placement: farthest from 1.00) | | | | " + " | ".join(
        "" if r is None else "**%.2f**" % r for r in lowest) + " |")
    missed += update_table(reps, nkeys, order)
    missed += fast_tables(reps, nkeys, ctx)
    print()
    if missed:
        # Information for whoever tunes the library, not a failure.
        print("Cells below target: " + "; ".join(missed) + ".")
    else:
        print("Every target holds.")


if __name__ == "__main__":
    main()
