#!/usr/bin/env python3
"""Reads hamhash_bench's JSON (run with --benchmark_repetitions) from a file or
stdin and prints, as Markdown, a legend and one table of ratios: key set x mode
in the rows, function x baseline in the columns.  A ratio is the baseline's
median time over the library's (above 1, the library is faster); a cell below
its target is marked with a '!'.  The last row gives the lowest ratio of each
column, and a list of the targets missed follows."""
import json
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
    ("placement, func3", "__ham_func3", "again", "eight"),
    ("placement, func4", "__ham_func4", "again", "eight"),
]

LEGEND = """\
Legend
- Rows: a key set and a mode. bin4, bin8, bin16, bin4096: random binary keys
  of 4, 8, 16, 4096 bytes; words: 3 to 12 random letters; paths: file names
  under /usr; file: the lines of --keys FILE.
  bulk: independent keys, each value counted into a bucket table (a table
  load, a rehash). probe: the next key is picked by the value before (a chain
  of table probes), so calls cannot overlap.
- Columns "funcN / BASE": median time of baseline BASE over the library's
  median time, on the same keys. Above 1.00 the library is faster.
  plain: the per-byte loop in product form (h = h * 33 + c and so on).
  eight: the eight-step loop entered by a switch (Duff's device), product
  form, untuned. Both baselines are in their own translation unit at -O2.
- "eight-step cost": plain over eight, the baselines alone: what the
  eight-step structure itself costs (below 1) or gains against the plain loop.
- "placement": the untuned loop's second copy over the first, the same
  machine code at another address: how far it strays from 1.00 is how far
  placement alone moves a cell in this run.
- Targets: funcN / eight >= 1.00 (func3, func4); funcN / plain >= 1.00 (func2,
  func5); bin4096 probe: func3 / plain >= 1.30, func4 / plain >= 1.45.
  '!' marks a cell below its target (as printed, to two places)."""


def target(column, keyset, mode):
    head = column[0]
    if head.startswith(("eight-step", "placement")):
        return None
    if keyset == "bin4096" and mode == "probe":
        if head == "func3 / plain":
            return 1.30
        if head == "func4 / plain":
            return 1.45
    if head in ("func3 / plain", "func4 / plain"):
        return None
    return 1.00


def main():
    data = json.load(open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin)
    times, nkeys = {}, {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name", "median") != "median":
            continue
        mode, keyset, func, variant = b["run_name"].split("/")
        times[(mode, keyset, func, variant)] = b["cpu_time"]
        nkeys[keyset] = b["keys"]
    # The bench's order: fixed lengths, then mixed, then long, then --keys.
    order = ["bin4", "bin8", "bin16", "words", "paths", "bin4096", "file"]
    rows = sorted({(k, m) for m, k, _, _ in times},
                  key=lambda r: (order.index(r[0]) if r[0] in order else len(order), r))

    ctx = data.get("context", {})
    print(LEGEND)
    print()
    print("Compiler %s; library flags: %s%s; %s repetitions." % (
        ctx.get("compiler", "?"), ctx.get("library_flags", "?").strip(),
        ", portable steps" if ctx.get("library_steps") == "portable" else "",
        data["benchmarks"][0].get("repetitions", "?")))
    print()
    print("| key set | mode | lib ns/key (func2..5) | " +
          " | ".join(c[0] for c in COLUMNS) + " |")
    print("|---|---|---|" + "---:|" * len(COLUMNS))
    lowest = [None] * len(COLUMNS)
    missed = []
    for keyset, mode in rows:
        cells = []
        for i, col in enumerate(COLUMNS):
            head, func, num, den = col
            a = times.get((mode, keyset, func, num))
            b = times.get((mode, keyset, func, den))
            if a is None or b is None:
                cells.append("")
                continue
            r = a / b
            lowest[i] = r if lowest[i] is None else min(lowest[i], r)
            t = target(col, keyset, mode)
            mark = ""
            if t is not None and round(r, 2) < t:
                mark = "!"
                missed.append("%s %s %s: %.2f < %.2f" % (keyset, mode, head, r, t))
            cells.append("%.2f%s" % (r, mark))
        # A time is one pass over the set.
        per_key = ["%.1f" % (times[(mode, keyset, f, "lib")] / nkeys[keyset])
                   if (mode, keyset, f, "lib") in times else "-" for f in FUNCS]
        print("| %s | %s | %s | %s |" % (keyset, mode, " ".join(per_key), " | ".join(cells)))
    print("| **lowest** | | | " + " | ".join(
        "" if r is None else "**%.2f**" % r for r in lowest) + " |")
    print()
    if missed:
        print("Targets missed: " + "; ".join(missed) + ".")
    else:
        print("Every target holds.")


if __name__ == "__main__":
    main()
