# SPDX-License-Identifier: BSD-2-Clause
"""The module's speed as ratios, all measured in one run:

  python3 python/bench.py [--lib PATH-TO-libhamhash.so]

with the module importable (PYTHONPATH=build/release/python).  Each time is
the best of several repeats.  The C call of the last line goes through
ctypes to the shared library (found beside the build tree's module, or by
--lib); its own cost of a call is nothing beside 1 MiB.
"""
import argparse
import array
import ctypes
import ctypes.util
import pathlib
import random
import timeit
import zlib

import hamhash


def best(stmt, names, number, repeat=7):
    """Seconds per run of the statement stmt over names, the best of repeat
    timings (a string, so that no call of a lambda is timed with it)."""
    return min(timeit.repeat(stmt, globals=names, number=number, repeat=repeat)) / number


def words(n):
    rng = random.Random(1)
    letters = "abcdefghijklmnopqrstuvwxyz"
    return [
        "".join(rng.choices(letters, k=rng.randint(3, 12))).encode() for _ in range(n)
    ]


def find_library(given):
    if given:
        return given
    build = pathlib.Path(hamhash.__file__).resolve().parent.parent.parent
    for candidate in sorted(build.glob("libhamhash.so*")):
        return str(candidate)
    return ctypes.util.find_library("hamhash")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--lib", help="the shared library for the C call")
    args = parser.parse_args()

    print(f"hamhash {hamhash.__version__}, path {hamhash.path()}")
    func3, crc32, key = hamhash.func3, zlib.crc32, b"abc"
    t_func3 = best("func3(key)", locals(), 1_000_000)
    t_crc32 = best("crc32(key)", locals(), 1_000_000)
    print(f"func3(b'abc') / zlib.crc32(b'abc'), per call: {t_func3 / t_crc32:.2f}x "
          f"the time (floor 2, goal 1.2)")

    three, out3 = words(3), array.array("I", bytes(12))
    names = {"many": hamhash.many, "func3": func3, "three": three, "out3": out3}
    t_comp3 = best("[func3(k) for k in three]", names, 200_000)
    t_many3 = best("many(3, three)", names, 200_000)
    t_out3 = best("many(3, three, out=out3)", names, 200_000)
    print(f"3 words: many(3, keys) {t_comp3 / t_many3:.2f}x as fast as [func3(k) for k in keys], "
          f"{t_comp3 / t_out3:.2f}x with out= (floor 1)")

    keys = words(100_000)
    data = b"".join(keys)
    offsets = array.array("q", [0])
    for k in keys:
        offsets.append(offsets[-1] + len(k))
    out = array.array("I", bytes(4 * len(keys)))
    t_comp = best("[func3(k) for k in keys]", locals(), 5)
    t_many = best("many(3, keys)", {"many": hamhash.many, "keys": keys}, 5)
    t_packed = best("many(3, data, offsets, out=out)", {"many": hamhash.many, **locals()}, 20)
    print(f"100,000 words: many(3, keys) {t_comp / t_many:.1f}x as fast as "
          f"[func3(k) for k in keys] (floor 5, goal 10)")
    print(f"100,000 words: packed many {t_comp / t_packed:.1f}x as fast as the list "
          f"comprehension (floor 10, goal 30), {t_many / t_packed:.1f}x as many(3, keys)")

    lib = find_library(args.lib)
    mib = bytes(random.Random(2).randbytes(1 << 20))
    t_py = best("func3(mib)", locals(), 50)
    if lib:
        c = ctypes.CDLL(lib)
        c.hamhash3.restype = ctypes.c_uint32
        c.hamhash3.argtypes = (ctypes.c_char_p, ctypes.c_uint32)
        assert c.hamhash3(mib, len(mib)) == func3(mib)
        t_c = best("c.hamhash3(mib, len(mib))", locals(), 50)
        print(f"func3 on 1 MiB / hamhash3 from C: {t_py / t_c:.3f}x the time "
              f"(within 1.1), {len(mib) / t_py / 1e9:.2f} GB/s")
    else:
        print("func3 on 1 MiB: no libhamhash.so found for the C call (--lib PATH)")


if __name__ == "__main__":
    main()
