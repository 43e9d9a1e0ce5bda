# SPDX-License-Identifier: BSD-2-Clause
"""Runs the built hamhash command.  HAMHASH holds the command line that runs
it (an emulator may come first).  Expected values come from the plain
per-byte definitions below, not from the library."""
import json
import math
import os
import pty
import random
import re
import select
import shlex
import signal
import stat
import subprocess
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET
from fractions import Fraction

HAMHASH = shlex.split(os.environ.get("HAMHASH", "hamhash"))
EMULATED = len(HAMHASH) > 1
M = 0xFFFFFFFF


def func2(b):
    h = 0
    for c in b:
        h = (h * 0x63C63CD9 + 0x9C39C33D + c) & M
    return h


def func3(b):
    h = 0
    for c in b:
        h = (h * 65599 + c) & M
    return h


def func4(b):
    h = 0
    for c in b:
        h = (h * 33 + c) & M
    return h


def func5(b):
    h = 0
    for c in b:
        h = ((h * 16777619) & M) ^ c
    return h


FUNCS = [func2, func3, func4, func5]


def rotl(x, r):
    return ((x << r) | (x >> (32 - r))) & M


def xxh32(b, seed=0):
    """XXH32 as its authors define it: four lanes over 16-byte stripes,
    then the words and bytes left, then the avalanche."""
    p1, p2, p3, p4, p5 = 0x9E3779B1, 0x85EBCA77, 0xC2B2AE3D, 0x27D4EB2F, 0x165667B1
    word = lambda i: int.from_bytes(b[i:i + 4], "little")
    i, n = 0, len(b)
    if n >= 16:
        lanes = [(seed + p1 + p2) & M, (seed + p2) & M, seed, (seed - p1) & M]
        while i + 16 <= n:
            lanes = [rotl((v + word(i + 4 * k) * p2) & M, 13) * p1 & M for k, v in enumerate(lanes)]
            i += 16
        h = (rotl(lanes[0], 1) + rotl(lanes[1], 7) + rotl(lanes[2], 12) + rotl(lanes[3], 18)) & M
    else:
        h = (seed + p5) & M
    h = (h + n) & M
    while i + 4 <= n:
        h = rotl((h + word(i) * p3) & M, 17) * p4 & M
        i += 4
    for c in b[i:]:
        h = rotl((h + c * p5) & M, 11) * p1 & M
    h = (h ^ (h >> 15)) * p2 & M
    h = (h ^ (h >> 13)) * p3 & M
    return h ^ (h >> 16)


def grown_table(values, fill):
    """The buckets of a linear hashing table that starts with 2 buckets and
    splits the next one, in order, whenever it holds more than fill keys a
    bucket: each key is placed as it comes, and split buckets' keys moved."""
    buckets, level, split = [[], []], 1, 0
    place = lambda h: h % 2 ** (level + 1) if h % 2 ** level < split else h % 2 ** level
    for count, h in enumerate(values, 1):
        buckets[place(h)].append(h)
        while count > fill * len(buckets):
            old, buckets[split] = buckets[split], []
            buckets.append([])
            split += 1
            for x in old:
                buckets[place(x)].append(x)
            if split == 2 ** level:
                level, split = level + 1, 0
    return buckets


def chances(keys, fill):
    """Each bucket's share of uniform 32-bit values on the grown table, by
    listing where every residue of the table's mask goes."""
    buckets = max(2, -(-keys // fill))
    k = max(1, (buckets - 1).bit_length())
    share = [Fraction(0)] * buckets
    for r in range(2 ** k):
        b = r if r < buckets else r & (2 ** (k - 1) - 1)
        share[b] += Fraction(1, 2 ** k)
    return share


def ideal_overflow(keys, fill):
    """The expected overflow of uniform values, exactly, from the binomials."""
    total = Fraction(0)
    for p in chances(keys, fill):
        total += sum((j - fill) * math.comb(keys, j) * p ** j * (1 - p) ** (keys - j)
                     for j in range(fill + 1, keys + 1))
    return total


def table_figures(values, fill):
    loads = [len(b) for b in grown_table(values, fill)]
    return {"buckets": len(loads), "empty_buckets": loads.count(0), "max_load": max(loads),
            "overflow": sum(max(0, x - fill) for x in loads)}, loads


REFERENCE = os.environ.get("HAMHASH_XXH32", "ON") == "ON"
KNOWN_ANSWERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "known_answers.txt")


def known_answers():
    """The cases of known_answers.txt, as (key, [func2 .. func5 values])."""
    cases = []
    with open(KNOWN_ANSWERS) as f:
        for n, text in enumerate(f, 1):
            if text.startswith("#") or text == "\n":
                continue
            m = re.fullmatch(r"(key (-|(?:[0-9a-f]{2})+)|lcg ([0-9]+))((?: [0-9a-f]{8}){4})\n",
                             text)
            if not m:
                raise ValueError("%s:%d: not a case: %r" % (KNOWN_ANSWERS, n, text))
            key = bytes.fromhex(m[2].strip("-")) if m[2] else int(m[3])
            cases.append((key, [int(v, 16) for v in m[4].split()]))
    # A length names a prefix of the LCG buffer.
    longest = max([k for k, _ in cases if isinstance(k, int)], default=0)
    buf, x = bytearray(longest), 1
    for i in range(longest):
        x = (x * 1103515245 + 12345) & M
        buf[i] = x >> 24
    return [(bytes(buf[:k]) if isinstance(k, int) else k, want) for k, want in cases]


def Escaped(name):
    return (name.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r")
            .replace("\0", "\\0"))


def line(key, name, funcs=FUNCS):
    """The output line for key under name, in hex; a name with a newline,
    carriage return, backslash or NUL is escaped and the line marked."""
    escaped = Escaped(name)
    mark = "\\" if escaped != name else ""
    return mark + " ".join("%08x" % f(key) for f in funcs) + "  " + escaped + "\n"


def run(*args, stdin=b"", **kw):
    return subprocess.run(HAMHASH + list(args), input=stdin, capture_output=True, **kw)


class Case(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def file(self, name, content):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def sparse(self, name, size):
        """A file of size zero bytes that takes no room."""
        path = self.file(name, b"")
        os.truncate(path, size)
        return path

    def shrink_while_read(self, args, path, busy, prefix=()):
        """Runs hamhash with args (after prefix), stops it once busy(pid)
        says it is inside path, cuts path to nothing, lets it go on, and
        returns its status, output and messages."""
        p = subprocess.Popen(list(prefix) + HAMHASH + args, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        deadline = time.monotonic() + 20
        while p.poll() is None and time.monotonic() < deadline:
            try:
                if busy(p.pid):
                    break
            except OSError:
                pass
        p.send_signal(signal.SIGSTOP)
        os.truncate(path, 0)
        p.send_signal(signal.SIGCONT)
        out, err = p.communicate()
        return p.returncode, out.decode(), err

    def assertRun(self, args, out, status=0, stdin=b"", err=b""):
        r = run(*args, stdin=stdin)
        self.assertEqual(r.stdout.decode(), out, r.stderr)
        self.assertEqual(r.returncode, status, r.stderr)
        self.assertIn(err, r.stderr)
        return r


class Examples(Case):
    def test_examples(self):
        for args, stdin, out in [
            (["-f", "5", "-s", "abc"], b"", "84f09160  abc\n"),
            (["-s", "abc"], b"", "ee328325 3025f862 0001a9a6 84f09160  abc\n"),
            (["-f", "3"], b"abc", "3025f862  -\n"),
            (["-f", "4", "-d", "-s", "abc"], b"", "108966  abc\n"),
            (["--function=5,2", "--decimal", "--string", "abc"], b"", "3996287781 2230358368  abc\n"),
            (["-f", "all", "-s", "a", "ab"], b"", line(b"a", "a") + line(b"ab", "ab")),
            (["-s", "--", "-x"], b"", line(b"-x", "-x")),
        ]:
            with self.subTest(args=args):
                self.assertRun(args, out, stdin=stdin)

    def test_help_and_version(self):
        self.assertRun(["--version"], "hamhash 1.3.0\n")
        r = run("--help")
        self.assertEqual(r.returncode, 0)
        for word in [b"--function", b"--decimal", b"--string", b"--lines", b"stats", b"--json",
                     b"\\r", b"4294967295", b"Exit status", b"--check", b"--quiet",
                     b"--status", b"--strict"]:
            self.assertIn(word, r.stdout)
        for args in (["-h"], ["stats", "-h"], ["-sh"]):
            with self.subTest(args=args):
                self.assertRun(args, r.stdout.decode())


class Files(Case):
    def test_known_answers(self):
        # The table against this file's definitions, then the command on
        # each case as a file.
        cases = known_answers()
        self.assertTrue(cases)
        for key, want in cases:
            self.assertEqual([f(key) for f in FUNCS], want, "%d-byte key" % len(key))
        paths = [self.file("case%d" % i, key) for i, (key, _) in enumerate(cases)]
        self.assertRun(paths, "".join(" ".join("%08x" % v for v in want) + "  " + path + "\n"
                                      for path, (_, want) in zip(paths, cases)))

    def test_whole_files_are_keys(self):
        keys = {"empty": b"", "nul": b"\0", "binary": bytes(range(256)) * 3 + b"\0\xff",
                "text": b"hello\r\nworld\n"}
        paths = [self.file(n, k) for n, k in keys.items()]
        self.assertRun(paths, "".join(line(k, p) for k, p in zip(keys.values(), paths)))

    def test_standard_input(self):
        data = b"\0\x80abc\n\xff"
        for args in ([], ["-"]):
            with self.subTest(args=args):
                self.assertRun(args, line(data, "-"), stdin=data)
        # A regular file as standard input.
        path = self.file("in", data)
        with open(path, "rb") as f:
            r = subprocess.run(HAMHASH, stdin=f, capture_output=True)
        self.assertEqual(r.stdout.decode(), line(data, "-"))

    def test_lines(self):
        data = b"first\n\nwith cr\r\n\0nul\nlast"
        want = "".join(line(k, k.decode()) for k in [b"first", b"", b"with cr\r", b"\0nul", b"last"])
        self.assertTrue(want.splitlines()[2].startswith("\\") and "with cr\\r" in want)
        self.assertRun(["-l"], want, stdin=data)
        self.assertRun(["--lines", self.file("list", data)], want)
        self.assertRun(["-l"], line(b"only", "only"), stdin=b"only\n")
        self.assertRun(["-l"], "", stdin=b"")

    def test_both_notations_over_many_keys(self):
        # Every one-byte key (values 0 to 255 for func3), keys of zero bytes,
        # and random keys, whose values cover the 32-bit range.
        rng = random.Random(5)
        keys = [bytes([c]) for c in range(256) if c != 10] + [b"\0" * n for n in range(1, 12)]
        keys += [bytes(rng.randrange(256) for _ in range(rng.randrange(1, 20))).replace(b"\n", b"")
                 for _ in range(2000)]
        data = b"\n".join(keys) + b"\n"
        r = run("-l", stdin=data)
        self.assertEqual(r.stdout, b"".join(line(k, k.decode("latin-1")).encode("latin-1")
                                            for k in keys))
        r = run("-l", "-d", "-f", "2,3,4,5", stdin=data)
        want = []
        for k in keys:
            name = k.replace(b"\\", b"\\\\").replace(b"\r", b"\\r").replace(b"\0", b"\\0")
            mark = b"\\" if name != k else b""
            want.append(mark + b" ".join(b"%d" % f(k) for f in FUNCS) + b"  " + name + b"\n")
        self.assertEqual(r.stdout, b"".join(want))

    def test_output_and_messages_keep_their_order(self):
        # stdout is buffered, but what was printed before a message comes
        # before it, as each line would with a line-buffered stream.
        good = self.file("good", b"a\nb\n")
        missing = os.path.join(self.dir.name, "missing")
        r = subprocess.run(HAMHASH + ["-l", good, missing, good], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT)
        pair = line(b"a", "a") + line(b"b", "b")
        self.assertEqual(r.stdout.decode(), pair + "hamhash: %s: No such file or directory\n"
                         % missing + pair)

    def test_lines_reach_a_terminal_as_they_are_made(self):
        leader, follower = pty.openpty()
        self.addCleanup(os.close, leader)
        p = subprocess.Popen(HAMHASH + ["-l", "-f", "5"], stdin=subprocess.PIPE, stdout=follower)
        os.close(follower)
        p.stdin.write(b"abc\n")
        p.stdin.flush()
        got = b""
        while b"\n" not in got and select.select([leader], [], [], 60)[0]:
            got += os.read(leader, 100)
        p.stdin.close()
        p.wait()
        self.assertEqual(got, b"84f09160  abc\r\n")

    def test_escaped_names(self):
        a = self.file("new\nline", b"x")
        b = self.file("back\\slash", b"y")
        self.assertRun([a, b], line(b"x", a) + line(b"y", b))
        self.assertTrue(line(b"x", a).startswith("\\") and "new\\nline" in line(b"x", a))
        self.assertRun(["-f", "5", "-s", "a\rb"], "\\%08x  a\\rb\n" % func5(b"a\rb"))


class Errors(Case):
    def test_bad_operands_are_reported_and_the_rest_hashed(self):
        good = self.file("good", b"abc")
        missing = os.path.join(self.dir.name, "missing")
        r = self.assertRun([missing, self.dir.name, good], line(b"abc", good), status=1)
        self.assertIn(b"hamhash: %s: No such file or directory\n" % missing.encode(), r.stderr)
        self.assertIn(b"hamhash: %s: Is a directory\n" % self.dir.name.encode(), r.stderr)
        self.assertRun(["-l", missing, good], line(b"abc", "abc"), status=1)
        r = run("stats", "--json", missing, good)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(json.loads(r.stdout)["keys"], 1)

    def test_output_that_is_an_input(self):
        # Refused before anything is read from it, appended or not, in every
        # mode; the other operands are still hashed.
        keys = self.file("keys", b"abc\n")
        for args, want in [(["-l"], line(b"abc", "abc")), ([], line(b"abc\n", keys)),
                           (["stats", "--json"], None), (["-c"], None)]:
            for append in (True, False):
                with self.subTest(args=args, append=append):
                    out = self.file("out", b"abc\n")
                    with open(out, "ab" if append else "wb") as f:
                        r = subprocess.run(HAMHASH + args + [out, keys], stdout=f,
                                           stderr=subprocess.PIPE, timeout=60)
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertIn(b"hamhash: %s: input file is output file\n" % out.encode(),
                                  r.stderr)
                    with open(out, "rb") as f:
                        got = f.read()[4 if append else 0:]
                    if want is not None:
                        self.assertEqual(got.decode(), want)
                    elif args[0] == "stats":
                        self.assertEqual(json.loads(got)["keys"], 1)
        # As standard input, and as a file that a list names.
        out = self.file("out", b"abc\n")
        with open(out, "ab") as f, open(out, "rb") as i:
            r = subprocess.run(HAMHASH + ["-l"], stdin=i, stdout=f, stderr=subprocess.PIPE,
                               timeout=60)
        self.assertEqual(r.stderr, b"hamhash: -: input file is output file\n")
        sums = self.file("sums", line(b"", out).encode())
        with open(out, "wb") as f:
            r = subprocess.run(HAMHASH + ["-c", sums], stdout=f, stderr=subprocess.PIPE)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"%s: input file is output file\n" % out.encode(), r.stderr)
        # The pipes standard output and error write to, opened by name:
        # reading one would wait for ever on what only this command writes.
        sums = self.file("sums", line(b"", "/dev/stdout").encode())
        for args in (["/dev/stdout", keys], ["-l", "/dev/stdout", keys], ["-c", sums],
                     ["/dev/stderr", keys]):
            with self.subTest(args=args):
                r = subprocess.run(HAMHASH + args, capture_output=True, timeout=10)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(b"hamhash: /dev/std%s: input file is output file\n"
                              % (b"err" if args[0] == "/dev/stderr" else b"out"), r.stderr)
                self.assertNotIn(b"OK", r.stdout)

    @unittest.skipIf(os.geteuid() == 0, "root reads any file")
    def test_unreadable_file(self):
        path = self.file("secret", b"x")
        os.chmod(path, 0)
        self.assertRun([path], "", status=1, err=b"Permission denied")

    def test_usage_errors(self):
        for args in (["-x"], ["--bogus"], ["-f"], ["-f", "6", "-s", "a"], ["-f", "3,", "-s", "a"],
                     ["-f", "", "-s", "a"], ["-f", "2,x", "-s", "a"], ["-f", "23", "-s", "a"],
                     ["-s"], ["-s", "-l", "a"], ["stats", "-b", "0"], ["stats", "-b", "1"],
                     ["stats", "-b", "x"], ["stats", "-b", "-5"], ["stats", "-b", "16777217"],
                     ["stats", "-b", "99999999999999999999"], ["stats", "--bogus"],
                     ["stats", "--fill", "0"], ["stats", "--fill", "-1"], ["stats", "--fill", "x"],
                     ["stats", "--fill", "8k"], ["stats", "--fill", ""],
                     ["stats", "--fill", "16777217"], ["stats", "--fill", "99999999999999999999"],
                     ["stats", "--fill", "8", "-b", "64"], ["stats", "-b", "64", "--fill=8"],
                     ["stats", "--plot", "p.svg"], ["stats", "--fill", "8", "--plot", ""]):
            with self.subTest(args=args):
                r = self.assertRun(args, "", status=2, err=b"Try 'hamhash --help'")
                self.assertTrue(r.stderr.startswith(b"hamhash: "), r.stderr)

    def test_output_that_cannot_be_written(self):
        with open("/dev/full", "wb") as full:
            r = subprocess.run(HAMHASH + ["-s", "abc"], stdout=full, capture_output=False,
                               stderr=subprocess.PIPE)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"hamhash: write error: No space left on device", r.stderr)
        # Said once, however much more there was to write.
        keys = self.file("many", b"key\n" * 100000)
        with open("/dev/full", "wb") as full:
            r = subprocess.run(HAMHASH + ["-l", keys, keys], stdout=full, stderr=subprocess.PIPE)
        self.assertEqual((r.returncode, r.stderr),
                         (1, b"hamhash: write error: No space left on device\n"))
        # A closed pipe: killed by SIGPIPE as usual, or, with SIGPIPE ignored,
        # a write error; never a success.
        keys = self.file("keys", b"key\n" * 200000)
        for ignore in (False, True):
            with self.subTest(sigpipe_ignored=ignore):
                p = subprocess.Popen(HAMHASH + ["-l", keys], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE,
                                     preexec_fn=(lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
                                     if ignore else None)
                p.stdout.read(10)
                p.stdout.close()
                err = p.stderr.read()
                p.stderr.close()
                status = p.wait()
                self.assertNotEqual(status, 0)
                if ignore:
                    self.assertEqual(status, 1)
                    self.assertIn(b"write error: Broken pipe", err)


class LargeFiles(Case):
    def test_key_longer_than_the_length_can_say(self):
        big = self.file("big", b"")
        os.truncate(big, 4 << 30)
        for args in ([big], ["-f", "3", big]):
            with self.subTest(args=args):
                self.assertRun(args, "", status=1, err=b"%s: longer than 4294967295" % big.encode())
        # As one line: too long to be a key (or, on a 32-bit host, to hold).
        self.assertRun(["-l", big], "", status=1, err=big.encode() + b": line 1: ")


def zeros(n):
    """The four values of n zero bytes: func2 as its step composed with
    itself n times (by squaring), the others stay 0."""
    a, b = 1, 0  # the step of a run of bytes: h -> h * a + b
    step_a, step_b = 0x63C63CD9, 0x9C39C33D
    while n:
        if n & 1:
            a, b = (a * step_a) & M, (b * step_a + step_b) & M
        step_a, step_b = (step_a * step_a) & M, (step_b * step_a + step_b) & M
        n >>= 1
    return [b, 0, 0, 0]


class Streams(Case):
    """Pipes and devices in constant memory, under a limit on address space
    far below the key's length."""
    LIMIT = ["prlimit", "--as=%d" % (200 << 20)]

    @unittest.skipIf(EMULATED, "the limit would apply to the emulator")
    def test_a_pipe_longer_than_memory(self):
        if subprocess.run(self.LIMIT + HAMHASH + ["--version"], capture_output=True).returncode:
            self.skipTest("the command cannot start in 200 MiB (a sanitizer build?)")
        head = subprocess.Popen(["head", "-c", str(1 << 30), "/dev/zero"], stdout=subprocess.PIPE)
        try:
            r = subprocess.run(self.LIMIT + HAMHASH, stdin=head.stdout, capture_output=True,
                               timeout=300)
        finally:
            head.stdout.close()  # so that head ends if hamhash stopped reading
            head.wait()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode(), " ".join("%08x" % v for v in zeros(1 << 30)) + "  -\n")

    @unittest.skipIf(EMULATED, "the limit would apply to the emulator")
    def test_file_larger_than_memory(self):
        # Read in pieces, and still reported if it shrinks meanwhile.
        if subprocess.run(self.LIMIT + HAMHASH + ["--version"], capture_output=True).returncode:
            self.skipTest("the command cannot start in 200 MiB (a sanitizer build?)")
        big = self.sparse("big", 1 << 30)
        want = " ".join("%08x" % v for v in zeros(1 << 30)) + "  %s\n" % big
        r = subprocess.run(self.LIMIT + HAMHASH + [big], capture_output=True, timeout=300)
        self.assertEqual((r.stdout.decode(), r.returncode), (want, 0), r.stderr)
        for attempt in range(10):  # again if it was all read before the cut
            status, out, err = self.shrink_while_read(
                [big], big, lambda pid: (fd_position(pid, big) or 0) > 0, prefix=self.LIMIT)
            if status != 0:
                break
            self.sparse("big", 1 << 30)
        self.assertEqual((out, status), ("", 1), err)
        self.assertEqual(err, b"hamhash: %s: file changed while being read\n" % big.encode())

    @unittest.skipIf(EMULATED, "the limit would apply to the emulator")
    def test_endless_device_is_too_long_as_soon_as_it_is(self):
        if subprocess.run(self.LIMIT + HAMHASH + ["--version"], capture_output=True).returncode:
            self.skipTest("the command cannot start in 200 MiB (a sanitizer build?)")
        r = subprocess.run(self.LIMIT + HAMHASH + ["-f", "4", "/dev/zero", "/dev/null"],
                           capture_output=True, timeout=300)
        self.assertEqual((r.stdout.decode(), r.returncode), ("00000000  /dev/null\n", 1), r.stderr)
        self.assertEqual(r.stderr, b"hamhash: /dev/zero: longer than 4294967295 bytes, "
                         b"the longest key there can be\n")


class LongestKey(Case):
    def test_longest_key(self):
        path = self.file("longest", b"")
        os.truncate(path, 0xFFFFFFFF)
        self.assertRun(["-f", "3,4,5", path], "00000000 00000000 00000000  %s\n" % path)


def fd_position(pid, path):
    """The offset of pid's descriptor on path, or None."""
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            if os.readlink("/proc/%d/fd/%s" % (pid, fd)) == path:
                with open("/proc/%d/fdinfo/%s" % (pid, fd)) as info:
                    return int(info.readline().split()[1])
        except OSError:
            pass
    return None


class Hostile(Case):
    def test_file_changed_while_being_read(self):
        other = self.file("other", b"abc")
        big = os.path.join(self.dir.name, "big")
        lines = b"".join(b"key%d\n" % i for i in range(1 << 20))
        reading = lambda pid: (fd_position(pid, big) or 0) > 0
        # Long enough to hash that it is cut mid-way.
        size = 1 << 30
        for args, make, busy, out in [
            (["-f", "2"], lambda: self.sparse("big", size), reading, line(b"abc", other, [func2])),
            ([], lambda: self.sparse("big", size), reading, line(b"abc", other)),
            (["-l", "-f", "3"], lambda: self.file("big", lines), reading, None),
            (["stats", "--json"], lambda: self.file("big", lines), reading, None),
        ]:
            with self.subTest(args=args):
                # Tried again (a few times at most) when hamhash had read all
                # of the file before it was cut.
                for attempt in range(10):
                    make()
                    status, stdout, err = self.shrink_while_read(args + [big, other], big, busy)
                    if status != 0:
                        break
                self.assertEqual(status, 1, err)
                self.assertIn(b"hamhash: %s: file changed while being read\n" % big.encode(), err)
                if out is not None:
                    self.assertEqual(stdout, out)
                elif args[0] == "-l":
                    self.assertTrue(stdout.endswith(line(b"abc", "abc", [func3])), stdout[-200:])
                else:
                    self.assertGreater(json.loads(stdout)["keys"], 0)

    def test_files_whose_size_reads_zero(self):
        with open("/proc/version", "rb") as f:
            version = f.read()
        self.assertEqual(os.stat("/proc/version").st_size, 0)
        self.assertRun(["/proc/version"], line(version, "/proc/version"))
        with open("/proc/version", "rb") as f:
            r = subprocess.run(HAMHASH + ["-f", "4"], stdin=f, capture_output=True)
        self.assertEqual(r.stdout.decode(), line(version, "-", [func4]))
        self.assertRun(["-l", "-f", "5", "/proc/version"], line(version.rstrip(b"\n"),
                                                                 version.rstrip(b"\n").decode(),
                                                                 [func5]))
        if not EMULATED:  # qemu reads its own memory, not the guest's
            self.assertRun(["/proc/self/mem", "/proc/version"], line(version, "/proc/version"),
                           status=1, err=b"hamhash: /proc/self/mem: Input/output error\n")

    def test_fifos_and_devices(self):
        # Keys longer than a piece read at a time, from a FIFO written in
        # small pieces, give the values of the same file.
        data = bytes(random.Random(3).randrange(256) for _ in range(1 << 16)) * 300 + b"end"
        path = self.file("data", data)
        fifo = os.path.join(self.dir.name, "fifo")
        os.mkfifo(fifo)
        file_line = run(path).stdout.decode().replace(path, fifo)
        p = subprocess.Popen(HAMHASH + [fifo, "/dev/null"], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        with open(fifo, "wb") as f:
            for at in range(0, len(data), 100003):
                f.write(data[at:at + 100003])
        out, err = p.communicate()
        self.assertEqual((out.decode(), p.returncode),
                         (file_line + line(b"", "/dev/null"), 0), err)
        # Checked against the reference where that is quick.
        self.assertRun(["-"], line(data[-70000:], "-"), stdin=data[-70000:])

    def test_files_whose_size_is_not_their_length(self):
        # /sys files say 4096 bytes whatever they hold: read to the end, no
        # "file changed" in any mode.
        path = "/sys/devices/system/cpu/online"
        if not os.path.exists(path) or os.stat(path).st_size <= len(open(path, "rb").read()):
            self.skipTest("no /sys file whose size reads more than it holds")
        with open(path, "rb") as f:
            text = f.read()
        key = text.rstrip(b"\n")
        self.assertRun([path], line(text, path))
        self.assertRun(["-l", path], line(key, key.decode()))
        r = run("stats", "--json", path)
        self.assertEqual((json.loads(r.stdout)["keys"], r.returncode), (1, 0), r.stderr)
        self.assertRun(["-c", self.file("sums", line(text, path).encode())], "%s: OK\n" % path)
        # The list itself in /sys: its one line is not of the right form.
        r = self.assertRun(["-c", "-s", path], "", status=1, err=b"no properly formatted")
        self.assertNotIn(b"changed", r.stderr)

    def test_standard_input_from_its_offset(self):
        text = bytes(range(256)) * 40 + b"\nsecond\nthird"
        path = self.file("in", text)
        cases = [(["-f", "3"], 1, line(text[1:], "-", [func3])),
                 (["-f", "3"], 4097, line(text[4097:], "-", [func3])),
                 (["-f", "3", "-", "-"], 0, line(text, "-", [func3]) + line(b"", "-", [func3])),
                 (["-f", "3", "-", "-"], len(text), 2 * line(b"", "-", [func3])),
                 (["-l", "-f", "4"], len(text) - 12, line(b"second", "second", [func4]) +
                  line(b"third", "third", [func4])),
                 (["-l", "-f", "4", "-", "-"], len(text) - 5, line(b"third", "third", [func4]))]
        for args, at, out in cases:
            with self.subTest(args=args, at=at), open(path, "rb", buffering=0) as f:
                f.seek(at)
                r = subprocess.run(HAMHASH + args, stdin=f, capture_output=True)
                self.assertEqual((r.stdout.decode(), r.returncode), (out, 0), r.stderr)
                self.assertEqual(f.tell(), len(text))
        with open(path, "rb", buffering=0) as f:
            f.seek(len(text) - 12)
            r = subprocess.run(HAMHASH + ["stats", "--json"], stdin=f, capture_output=True)
        self.assertEqual(json.loads(r.stdout)["keys"], 2)

    def test_closed_standard_descriptors(self):
        k1 = self.file("k1", b"abc")
        for args, out in [(["-f", "3", k1, "-"], line(b"abc", k1, [func3])),
                          (["-l", "-f", "3", k1, "-"], line(b"abc", "abc", [func3])),
                          (["-c", "-"], "")]:
            with self.subTest(args=args):
                r = subprocess.run(HAMHASH + args, capture_output=True,
                                   preexec_fn=lambda: os.close(0))
                self.assertEqual((r.stdout.decode(), r.returncode), (out, 1), r.stderr)
                self.assertEqual(r.stderr, b"hamhash: -: Bad file descriptor\n")

    def test_stop_after_a_write_error(self):
        with open("/dev/full", "wb") as full:
            yes = subprocess.Popen(["yes"], stdout=subprocess.PIPE)
            try:
                r = subprocess.run(HAMHASH + ["-l"], stdin=yes.stdout, stdout=full,
                                   stderr=subprocess.PIPE, timeout=120)
            finally:
                yes.kill()
                yes.wait()
                yes.stdout.close()
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, b"hamhash: write error: No space left on device\n")

    @unittest.skipIf(EMULATED, "the limit would apply to the emulator")
    def test_out_of_memory(self):
        limit = ["prlimit", "--as=%d" % (200 << 20)]
        if subprocess.run(limit + HAMHASH + ["--version"], capture_output=True).returncode != 0:
            self.skipTest("the command cannot start in 200 MiB (a sanitizer build?)")
        r = subprocess.run(limit + HAMHASH + ["stats", "-b", "16777216"], capture_output=True)
        self.assertEqual((r.stdout, r.returncode), (b"", 1), r.stderr)
        self.assertIn(b"hamhash: not enough memory", r.stderr)
        # More keys than there is memory for their values: no figures.
        many = self.file("many", b"\n" * (16 << 20))
        r = subprocess.run(limit + HAMHASH + ["stats", many], capture_output=True)
        self.assertEqual((r.stdout, r.returncode), (b"", 1), r.stderr)
        self.assertRegex(r.stderr, rb"^hamhash: [^\n]*many: not enough memory for \d+ keys\n$")
        # A line longer than the memory left, in a file and from a pipe; the
        # next operand is still read.
        long = self.sparse("long", 300 << 20)
        k1 = self.file("k1", b"abc\n")
        for args in (["-l", long, k1], ["-l", "-", k1]):
            with self.subTest(args=args), open(long, "rb") as f:
                r = subprocess.run(limit + HAMHASH + args, stdin=f, capture_output=True)
                self.assertEqual((r.stdout.decode(), r.returncode), (line(b"abc", "abc"), 1),
                                 r.stderr)
                self.assertRegex(r.stderr, rb"^hamhash: [^\n]*: line 1: too long to hold in memory\n$")

    @unittest.skipIf(EMULATED, "the limit would apply to the emulator")
    def test_any_limit_on_memory_ends_in_a_message(self):
        # From the least address space the command loads in (below it the
        # loader fails, status 127), where not even an exception can be
        # allocated, to where threads start: a message and status 1 (or the
        # whole output and 0), never a signal, and no line that is false.
        content = bytes(range(256)) * 1200  # over a piece: read ahead
        big = self.file("big", content)
        keys = self.file("keys", b"".join(b"user:%d\n" % i for i in range(5000)))
        sums = self.file("sums", line(content, big).encode())
        plot = os.path.join(self.dir.name, "p.svg")
        key_lines = {line(b"user:%d" % i, "user:%d" % i) for i in range(5000)}
        modes = [([big], {line(content, big)}), (["-f", "5", big], {line(content, big, [func5])}),
                 (["-l", keys], key_lines), (["-c", sums], {"%s: OK\n" % big}),
                 (["stats", "--json", keys], None),
                 (["stats", "--fill", "8", "--plot", plot, "--json", keys], None)]
        limited = lambda kib, args: subprocess.run(["prlimit", "--as=%d" % (kib << 10)] + HAMHASH +
                                                   args, capture_output=True, timeout=60)
        if limited(200 << 10, ["--version"]).returncode != 0:
            self.skipTest("the command cannot start in 200 MiB (a sanitizer build?)")
        for args, lines in modes:
            # Where it loads with these arguments (their room counts): below,
            # the loader fails (127), or the kernel at exec (SIGSEGV).
            low, high = 1 << 10, 200 << 10  # KiB
            while high - low > 4:
                mid = (low + high) // 2
                loads = limited(mid, args).returncode not in (127, -signal.SIGSEGV)
                low, high = (low, mid) if loads else (mid, high)
            steps = list(range(high, high + 256, 16)) + list(range(high + 256, high + 24576, 2048))
            for kib in steps:
                r = limited(kib, args)
                with self.subTest(kib=kib, args=args):
                    self.assertIn(r.returncode, (0, 1), r.stderr)
                    if r.returncode == 1:
                        self.assertRegex(r.stderr, rb"^hamhash: ", r.stderr)
                    if lines is None:
                        if r.returncode == 0:
                            self.assertEqual(json.loads(r.stdout)["keys"], 5000)
                    elif r.returncode == 0:
                        self.assertEqual(set(r.stdout.decode().splitlines(True)), lines)
                    else:
                        self.assertLessEqual(set(r.stdout.decode().splitlines(True)) - lines,
                                             {"%s: FAILED open or read\n" % big})

    @unittest.skipIf(EMULATED, "the limit would apply to the emulator")
    def test_whole_files_in_as_little_memory_as_lines(self):
        # Where the lines of a file can be read, so can its whole content:
        # one piece at a time when there is no room for pieces read ahead.
        k1 = self.file("k1", b"abc\n")
        big = self.file("big", bytes(range(256)) * 12289)  # over 3 MiB: several pieces
        for mib in range(4, 64):
            limit = ["prlimit", "--as=%d" % ((mib + 1) << 20)]
            if subprocess.run(limit[:1] + ["--as=%d" % (mib << 20)] + HAMHASH + ["-l", k1],
                              capture_output=True).returncode == 0:
                break
        else:
            self.skipTest("the command cannot read lines in 64 MiB (a sanitizer build?)")
        content = open(big, "rb").read()
        sums = self.file("sums", (line(b"abc\n", k1) + line(content, big)).encode())
        for args, out in [([k1, big], line(b"abc\n", k1) + line(content, big)),
                          (["-c", sums], "%s: OK\n%s: OK\n" % (k1, big))]:
            with self.subTest(args=args):
                r = subprocess.run(limit + HAMHASH + args, capture_output=True)
                self.assertEqual((r.stdout.decode(), r.returncode), (out, 0), r.stderr)

    @unittest.skipIf(EMULATED, "the limit would apply to the emulator")
    def test_a_line_too_long_for_memory_is_passed_over(self):
        # Only that line: the lines after it are still keys, in every mode
        # that reads lines, from a file or a pipe.
        limit = ["prlimit", "--as=%d" % (200 << 20)]
        if subprocess.run(limit + HAMHASH + ["--version"], capture_output=True).returncode != 0:
            self.skipTest("the command cannot start in 200 MiB (a sanitizer build?)")
        first, last = line(b"first", "first"), line(b"abc", "abc")
        for args, head, out in [(["-l"], b"first", first + last),
                                (["-c", "-s"], first.encode()[:-1], "first: OK\nabc: OK\n"),
                                (["stats", "--json"], b"first", None)]:
            path = self.file("long", head + b"\n")
            with open(path, "ab") as f:
                f.truncate((300 << 20) + len(head))  # a line of 300 MiB of zero bytes
                f.seek(0, os.SEEK_END)
                f.write(b"\n" + (last.encode() if args[0] == "-c" else b"abc") + b"\n")
            for piped in (False, True):
                with self.subTest(args=args, piped=piped):
                    cat = subprocess.Popen(["cat", path], stdout=subprocess.PIPE) if piped else None
                    r = subprocess.run(limit + HAMHASH + args + ([] if piped else [path]),
                                       stdin=cat.stdout if piped else None, capture_output=True,
                                       timeout=120)
                    if piped:
                        cat.stdout.close()
                        cat.wait()
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertRegex(r.stderr, rb"^hamhash: [^\n]*: line 2: too long to hold in memory\n")
                    if out is None:
                        self.assertEqual(json.loads(r.stdout)["keys"], 2)
                    else:
                        self.assertEqual(r.stdout.decode(), out)


class LongLines(Case):
    def test_long_line_from_a_pipe_is_split_in_linear_time(self):
        # 400 MiB: quadratic splitting takes over a minute, linear a few seconds.
        head = subprocess.Popen(["head", "-c", str(400 << 20), "/dev/zero"], stdout=subprocess.PIPE)
        try:
            r = subprocess.run(HAMHASH + ["stats", "--json"], stdin=head.stdout,
                               capture_output=True, timeout=30)
        finally:
            head.kill()
            head.wait()
            head.stdout.close()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(json.loads(r.stdout)["keys"], 1)


class Stats(Case):
    def keys(self):
        # Words with repeats, an empty line, a "\r", and no "\n" at the end.
        words = [b"key%d" % (i * 7919 % 3000) for i in range(5000)] + [b"", b"cr\r", b"end"]
        return words, b"\n".join(words)

    def test_json_against_independent_figures(self):
        words, data = self.keys()
        for buckets in (1024, 61):
            with self.subTest(buckets=buckets):
                r = run("stats", "-b", str(buckets), "--json", stdin=data)
                self.assertEqual(r.returncode, 0, r.stderr)
                got = json.loads(r.stdout)
                n = len(words)
                self.assertEqual((got["keys"], got["buckets"]), (n, buckets))
                m = 2.0 ** 32
                expected = n - m * (1 - (1 - 1 / m) ** n)
                self.assertEqual([f["name"] for f in got["functions"]],
                                 ["__ham_func%d" % i for i in range(2, 6)])
                for f, g in zip(FUNCS, got["functions"]):
                    values = [f(w) for w in words]
                    loads = [0] * buckets
                    for v in values:
                        loads[v % buckets] += 1
                    mean = n / buckets
                    chi2 = sum((x - mean) ** 2 / mean for x in loads) / (buckets - 1)
                    self.assertEqual(g["distinct"], len(set(values)))
                    self.assertEqual(g["collisions"], n - len(set(values)))
                    self.assertEqual(g["empty_buckets"], loads.count(0))
                    self.assertEqual(g["max_load"], max(loads))
                    self.assertTrue(math.isclose(g["expected_collisions"], expected, rel_tol=1e-4))
                    self.assertTrue(math.isclose(g["chi2_per_df"], chi2, rel_tol=1e-4))
                    self.assertGreater(g["ns_per_key"], 0)

    def test_table_and_files(self):
        words, data = self.keys()
        path = self.file("keys", data)
        r = run("stats", path, path)
        self.assertEqual(r.returncode, 0, r.stderr)
        text = r.stdout.decode()
        self.assertIn("%d keys, 1024 buckets" % (2 * len(words)), text)
        for i in range(2, 6):
            self.assertEqual(text.count("__ham_func%d " % i), 1, text)
            self.assertIn("__ham_func%d: buckets by load" % i, text)
        self.assertIn("chi2/df", text)

    def test_distinct_values_across_the_range(self):
        # Every two-byte key without a newline, twice, and random keys:
        # __ham_func3's values of two bytes run from 0 to about 2^24, across
        # the bounds the count groups values by; the others spread wide.
        rng = random.Random(11)
        keys = [bytes([a, b]) for a in range(256) for b in range(256) if 10 not in (a, b)]
        keys += [bytes(rng.randrange(256) for _ in range(6)).replace(b"\n", b"") for _ in range(5000)]
        r = run("stats", "--json", stdin=b"".join(k + b"\n" for k in keys * 2))
        self.assertEqual(r.returncode, 0, r.stderr)
        got = json.loads(r.stdout)
        self.assertEqual([g["distinct"] for g in got["functions"]],
                         [len({f(k) for k in keys}) for f in FUNCS])

    def test_table_stays_aligned_for_any_figures(self):
        # One key 200000 times: chi2/df reaches 200000.000, wider than usual.
        for data in (b"x\n" * 200000, b"a\nb\n"):
            with self.subTest(keys=data.count(b"\n")):
                r = run("stats", stdin=data)
                self.assertEqual(r.returncode, 0, r.stderr)
                table = r.stdout.decode().split("\n\n")[1].splitlines()
                self.assertEqual(len(table), 5)
                # Every figure ends where its heading ends.
                ends = [m.end() for m in re.finditer(r"\S+(?: load)?", table[0])][1:]
                for row in table[1:]:
                    self.assertEqual(len(row), len(table[0]), table)
                    self.assertEqual([m.end() for m in re.finditer(r"\S+", row)][1:], ends, table)

    def test_no_keys(self):
        got = json.loads(run("stats", "--json", stdin=b"").stdout)
        self.assertEqual(got["keys"], 0)
        for g in got["functions"]:
            self.assertEqual((g["distinct"], g["empty_buckets"], g["chi2_per_df"]), (0, 1024, None))

class Fill(Case):
    def stats(self, keys, fill, *extra):
        r = run("stats", "--fill", str(fill), "--json", *extra,
                stdin=b"".join(k + b"\n" for k in keys))
        self.assertEqual(r.returncode, 0, r.stderr)
        return json.loads(r.stdout)

    def test_the_table_as_it_grows(self):
        # Keys placed one at a time in a table that splits as it fills: the
        # figures of every function, and of the reference, match.
        rng = random.Random(5)
        funcs = FUNCS + ([xxh32] if REFERENCE else [])
        for fill in (1, 2, 3, 8):
            for n in sorted({0, 1, fill, fill + 1, 15 * fill, 16 * fill, 17 * fill, 31, 32, 33,
                             64 * fill - 1, 64 * fill, 64 * fill + 1}):
                keys = [b"w%d" % rng.randrange(10 ** 9) for _ in range(n)]
                with self.subTest(fill=fill, keys=n):
                    got = self.stats(keys, fill)
                    self.assertEqual((got["keys"], got["fill"]), (n, fill))
                    self.assertEqual(len(got["functions"]), len(funcs))
                    for f, g in zip(funcs, got["functions"]):
                        want, _ = table_figures([f(k) for k in keys], fill)
                        self.assertEqual({k: g[k] for k in want}, want, g["name"])
                        self.assertEqual(got["buckets"], want["buckets"])
                        self.assertEqual(g["distinct"], len({f(k) for k in keys}))

    def test_overflow_of_chosen_buckets(self):
        # One byte is its own value under func3, func4 and func5.  12 keys at
        # 2 a bucket: 6 buckets under masks 7 and 3; bucket 0 takes values
        # 0 mod 8, bucket 2 takes 2 and 6 mod 8, and 5 takes 5 mod 8.
        chosen = [0, 8, 16, 24, 32, 2, 6, 14, 22, 5, 13, 21]
        keys = [bytes([c]) for c in chosen]
        got = self.stats(keys, 2)
        self.assertEqual(got["buckets"], 6)
        ideal = ideal_overflow(12, 2)
        for g in got["functions"][1:4]:
            # Loads 5, 0, 4, 0, 0, 3: 3 + 2 + 1 past the share of 2.
            self.assertEqual((g["overflow"], g["max_load"], g["empty_buckets"]), (6, 5, 3))
            self.assertEqual(g["buckets"], 6)
        for g in got["functions"]:
            self.assertTrue(math.isclose(g["ideal_overflow"], ideal, rel_tol=1e-12),
                            (g["ideal_overflow"], float(ideal)))
            self.assertTrue(math.isclose(g["overflow_ratio"], g["overflow"] / ideal, rel_tol=1e-5))
        # func2 adds a constant to the byte, the same pattern moved: all four
        # tie on overflow and fullest bucket, and the lowest number wins.
        self.assertEqual(got["functions"][0]["overflow"], 6)
        self.assertEqual(got["verdict"]["function"], "__ham_func2")

    def test_ideal_overflow_is_exact(self):
        # Against exact binomials, on tables of both kinds of bucket, on
        # none (all keys fit), and on powers of two.
        for keys, fill in ((0, 4), (3, 4), (4, 4), (5, 4), (37, 4), (64, 4), (65, 1), (200, 8),
                           (100, 50), (129, 2)):
            with self.subTest(keys=keys, fill=fill):
                got = self.stats([b"%d" % i for i in range(keys)], fill)
                want = ideal_overflow(keys, fill)
                for g in got["functions"]:
                    self.assertTrue(math.isclose(g["ideal_overflow"], want, rel_tol=1e-12,
                                                 abs_tol=1e-12), (g["ideal_overflow"], float(want)))

    def test_json_and_verdict(self):
        keys = [b"user:%d" % i for i in range(1, 3001)]
        got = self.stats(keys, 8)
        names = ["__ham_func%d" % i for i in range(2, 6)] + (["xxh32"] if REFERENCE else [])
        self.assertEqual([g["name"] for g in got["functions"]], names)
        self.assertEqual(got["reference"], "xxh32" if REFERENCE else None)
        self.assertEqual([g["reference"] for g in got["functions"]], [n == "xxh32" for n in names])
        for g in got["functions"]:
            self.assertEqual(set(g), {"name", "reference", "buckets", "distinct", "collisions",
                                      "expected_collisions", "empty_buckets", "max_load",
                                      "overflow", "ideal_overflow", "overflow_ratio",
                                      "ns_per_key"})
        four = got["functions"][:4]
        best = min(range(4), key=lambda i: (four[i]["overflow"], four[i]["max_load"], i))
        self.assertEqual(got["verdict"]["function"], names[best])
        line = got["verdict"]["line"]
        m = re.fullmatch(r"fewest overflow keys: (\S+) \(([0-9.]+)x ideal\); (\S+) ([0-9.]+)x, "
                         r"(\S+) ([0-9.]+)x, (\S+) ([0-9.]+)x", line)
        self.assertTrue(m, line)
        said = dict(zip(m.groups()[::2], map(float, m.groups()[1::2])))
        self.assertEqual(sorted(said), names[:4])
        self.assertEqual(m[1], names[best])
        for g in four:
            self.assertLessEqual(abs(said[g["name"]] - g["overflow_ratio"]),
                                 0.005 if g["overflow_ratio"] < 2 else 0.05, line)
        # The table says the same, with the reference marked.
        text = run("stats", "--fill", "8", stdin=b"".join(k + b"\n" for k in keys)).stdout.decode()
        self.assertIn("3000 keys, 8 a bucket: 375 buckets", text)
        self.assertIn("\n" + line + "\n", text)
        self.assertEqual("xxh32 (ref) " in text, REFERENCE)
        self.assertEqual("no reference row" in text, not REFERENCE)

    def test_xxh32(self):
        if not REFERENCE:
            self.skipTest("this hamhash was built without libxxhash: no reference row")
        # The Python XXH32 on its published answers, then the command's row
        # against it on keys of every length class (under 4, under 16, more).
        self.assertEqual([xxh32(k) for k in (b"", b"a", b"abc")],
                         [0x02CC5D05, 0x550D7456, 0x32D153FF])
        rng = random.Random(3)
        keys = [bytes(rng.randrange(256) for _ in range(rng.choice([0, 1, 3, 4, 7, 15, 16, 17,
                                                                     31, 32, 33, 100])))
                .replace(b"\n", b"") for _ in range(4000)]
        got = self.stats(keys, 3)["functions"][4]
        want, _ = table_figures([xxh32(k) for k in keys], 3)
        self.assertEqual({k: got[k] for k in want}, want)
        self.assertEqual(got["distinct"], len({xxh32(k) for k in keys}))

    def test_plot(self):
        rng = random.Random(9)
        keys = [b"k%d" % rng.randrange(10 ** 6) for _ in range(2000)] + [b"same"] * 150
        path = os.path.join(self.dir.name, "plot.svg")
        got = self.stats(keys, 4, "--plot", path)
        self.assertEqual(os.listdir(self.dir.name), ["plot.svg"])  # no temporary left
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o666 & ~self.umask())
        root = ET.parse(path).getroot()
        ns = "{http://www.w3.org/2000/svg}"
        self.assertEqual(root.tag, ns + "svg")
        self.assertFalse([e for e in root.iter() if e.tag in (ns + "script", ns + "image")])
        self.assertFalse([e for e in root.iter() if any("href" in a for a in e.attrib)])
        self.assertIn(got["verdict"]["line"], "".join(root.itertext()))
        panels = [g for g in root.iter(ns + "g") if g.get("class") == "panel"]
        funcs = FUNCS + ([xxh32] if REFERENCE else [])
        self.assertEqual([p.get("data-name") for p in panels], [g["name"] for g in got["functions"]])
        for f, g, panel in zip(funcs, got["functions"], panels):
            _, loads = table_figures([f(k) for k in keys], 4)
            bars = [e for e in panel.iter(ns + "rect") if e.get("class") == "bar"]
            spans = [tuple(map(int, b.get("data-loads").split("-"))) for b in bars]
            counts = [int(b.get("data-buckets")) for b in bars]
            # Adjacent spans of one width from load 0, covering every load.
            self.assertEqual(spans[0][0], 0)
            for (a, b), nxt in zip(spans, spans[1:]):
                self.assertEqual(nxt[0], b + 1)
            self.assertGreaterEqual(spans[-1][1], max(loads))
            self.assertEqual(counts, [sum(a <= x <= b for x in loads) for a, b in spans])
            # Heights in proportion to the counts.
            heights = [float(b.get("height")) for b in bars]
            scale = max(heights) / max(counts)
            for c, h in zip(counts, heights):
                self.assertAlmostEqual(h, c * scale, delta=0.02)
            text = "".join(panel.itertext())
            self.assertIn("load", text)
            self.assertIn("buckets", text)
            self.assertIn("%d overflow keys" % g["overflow"], text)

    @unittest.skipIf(EMULATED, "the limit would apply to the emulator")
    def test_plot_past_a_file_size_limit(self):
        # A failed write, not SIGXFSZ, and the temporary removed.
        out = os.path.join(self.dir.name, "limited.svg")
        r = subprocess.run(["prlimit", "--fsize=1000"] + HAMHASH +
                           ["stats", "--fill", "2", "--plot", out],
                           input=b"k\n" * 5000, capture_output=True)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn(b"cannot write the plot: File too large", r.stderr)
        self.assertEqual(os.listdir(self.dir.name), [])

    @unittest.skipIf(EMULATED, "the emulator would be traced")
    def test_plot_interrupted_leaves_no_temporary(self):
        # The plot's fsync held for a second by strace, and the signal sent
        # while its temporary is there: the temporary goes, and the command
        # ends by the signal.
        hold = ["strace", "-f", "-qq", "-o", os.devnull, "-e", "trace=fsync",
                "-e", "inject=fsync:delay_enter=1000000"]
        try:
            traced = subprocess.run(hold[:5] + ["true"], capture_output=True).returncode == 0
        except FileNotFoundError:
            traced = False
        if not traced:
            self.skipTest("strace cannot run here (not installed, or no ptrace)")
        runs = []
        for sig in (signal.SIGINT, signal.SIGTERM):
            where = os.path.join(self.dir.name, sig.name)
            os.mkdir(where)
            # The default action, whatever the runner left: a background
            # shell ignores SIGINT.
            p = subprocess.Popen(hold + HAMHASH + ["stats", "--fill", "2", "--plot",
                                                   os.path.join(where, "p.svg")],
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 preexec_fn=lambda sig=sig: signal.signal(sig, signal.SIG_DFL))
            p.stdin.write(b"k\n" * 100)
            p.stdin.close()
            runs.append((sig, where, p))
        for sig, where, p in runs:
            deadline = time.monotonic() + 20
            while not os.listdir(where) and time.monotonic() < deadline:
                time.sleep(0.001)
            with open("/proc/%d/task/%d/children" % (p.pid, p.pid)) as f:
                os.kill(int(f.read().split()[0]), sig)
        for sig, where, p in runs:
            with self.subTest(sig=sig.name):
                self.assertEqual((p.wait(), os.listdir(where)), (-sig, []))

    def umask(self):
        mask = os.umask(0)
        os.umask(mask)
        return mask

    def test_plot_that_cannot_be_written(self):
        keys = b"a\nb\nc\n"
        fifo = os.path.join(self.dir.name, "fifo")
        os.mkfifo(fifo)
        for path, why in ((os.path.join(self.dir.name, "none", "p.svg"), "No such file"),
                          (self.dir.name, "not a regular file"), (fifo, "not a regular file")):
            with self.subTest(path=path):
                before = sorted(os.listdir(self.dir.name))
                r = run("stats", "--fill", "2", "--plot", path, stdin=keys)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(b"cannot write the plot: " + why.encode(), r.stderr)
                self.assertIn(b"fewest overflow keys", r.stdout)  # the figures still come
                self.assertEqual(sorted(os.listdir(self.dir.name)), before)
        # A file there already is replaced whole.
        path = self.file("old.svg", b"x" * 100000)
        self.assertEqual(run("stats", "--fill", "2", "--plot", path, stdin=keys).returncode, 0)
        with open(path, "rb") as f:
            self.assertTrue(f.read().rstrip().endswith(b"</svg>"))

    def test_plot_keeps_a_files_mode_and_its_write_protection(self):
        keys = b"a\nb\nc\n"
        kept = self.file("kept.svg", b"<svg/>")
        os.chmod(kept, 0o600)
        self.assertEqual(run("stats", "--fill", "2", "--plot", kept, stdin=keys).returncode, 0)
        self.assertEqual(stat.S_IMODE(os.stat(kept).st_mode), 0o600)
        # A file without write permission stays, as a shell's > leaves it.
        # Root may write any file, so then the command runs as nobody.
        os.chmod(self.dir.name, 0o711)
        shared = os.path.join(self.dir.name, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o777)
        protected = os.path.join(shared, "protected.svg")
        with open(protected, "wb") as f:
            f.write(b"<svg/>")
        os.chmod(protected, 0o444)
        as_nobody = {"preexec_fn": lambda: os.setuid(65534)} if os.geteuid() == 0 else {}
        try:
            reached = subprocess.run(HAMHASH + ["--version"], capture_output=True, **as_nobody)
        except PermissionError:
            reached = None
        if reached is None or reached.returncode != 0:
            self.skipTest("the command's build is out of nobody's reach")
        r = subprocess.run(HAMHASH + ["stats", "--fill", "2", "--plot", protected], input=keys,
                           capture_output=True, **as_nobody)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn(b"cannot write the plot: Permission denied", r.stderr)
        with open(protected, "rb") as f:
            self.assertEqual(f.read(), b"<svg/>")
        self.assertEqual(os.listdir(shared), ["protected.svg"])

    def test_plot_replaces_no_input_and_no_plot_of_all_the_keys(self):
        # Its file is left as it was when it is an input (the keys would be
        # lost), or when not every key was read (a plot of them all would).
        keys = b"a\nb\nc\n"
        path = self.file("keys", keys)
        link = os.path.join(self.dir.name, "also")
        os.link(path, link)
        old = self.file("old.svg", b"<svg/>")
        missing = os.path.join(self.dir.name, "missing")
        for plot, args, stdin, why in ((path, [path], None, "input file is output file"),
                                       (path, [link], None, "input file is output file"),
                                       (path, ["-"], path, "input file is output file"),
                                       (old, [path, missing], None, "not every key was read")):
            with self.subTest(args=args):
                with open(stdin or os.devnull, "rb") as f:
                    r = subprocess.run(HAMHASH + ["stats", "--fill", "2", "--plot", plot] + args,
                                       stdin=f, capture_output=True)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(b"cannot write the plot: " + why.encode(), r.stderr)
                self.assertIn(b"3 keys", r.stdout)  # the figures still come
                with open(path, "rb") as f, open(old, "rb") as g:
                    self.assertEqual((f.read(), g.read()), (keys, b"<svg/>"))
        # Nor standard output's: the figures would go to a file with no name.
        with open(old, "ab") as f:
            r = subprocess.run(HAMHASH + ["stats", "--fill", "2", "--plot", old, path], stdout=f,
                               stderr=subprocess.PIPE)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn(b"cannot write the plot: it is standard output", r.stderr)
        with open(old, "rb") as f:
            self.assertTrue(f.read().startswith(b"<svg/>3 keys"))


class Messages(Case):
    def test_option_errors_name_the_option_as_typed(self):
        try_help = "Try 'hamhash --help' for more information.\n"
        for args, msg in [
            (["--version=x"], "option '--version' doesn't allow an argument"),
            (["--vers=x"], "option '--version' doesn't allow an argument"),
            (["stats", "--json=x"], "option '--json' doesn't allow an argument"),
            (["--function"], "option '--function' requires an argument"),
            (["stats", "--buckets"], "option '--buckets' requires an argument"),
            (["-f"], "option requires an argument -- 'f'"),
            (["-sf"], "option requires an argument -- 'f'"),
            (["-x"], "invalid option -- 'x'"),
            (["--string", "-xs", "a"], "invalid option -- 'x'"),
            (["stats", "-j"], "invalid option -- 'j'"),
            (["--decimal", "-:x"], "invalid option -- ':'"),
            (["stats", "--json", "-:"], "invalid option -- ':'"),
            (["--bogus"], "unrecognized option '--bogus'"),
            (["--bogus=x"], "unrecognized option '--bogus=x'"),
            (["--st", "a"], "option '--st' is ambiguous; possibilities: '--string' '--status' '--strict'"),
            (["-\x01"], "invalid option -- ''$'\\001'"),
            (["--a\x1b[2Jb"], "unrecognized option '--a'$'\\033''[2Jb'"),
            (["-f", "6\n", "-s", "a"], "bad function list '6'$'\\n': give 2, 3, 4, 5, a comma list of them, or all"),
            (["stats", "-b", "x\ry"], "bad bucket count 'x'$'\\r''y': give 2 to 16777216"),
            (["stats", "--fill", "0"], "bad fill '0': give 1 to 16777216 keys a bucket"),
            (["stats", "--fill", "16777217"], "bad fill '16777217': give 1 to 16777216 keys a bucket"),
            (["stats", "--fill", "8", "-b", "9"], "-b and --fill cannot be used together"),
            (["stats", "--plot", "p.svg"], "--plot needs --fill"),
            (["--quiet", "-s", "a"], "the --quiet option is meaningful only when checking values"),
            (["-c", "-l"], "-c and -l cannot be used together"),
        ]:
            with self.subTest(args=args):
                self.assertRun(args, "", status=2, err=("hamhash: %s\n%s" % (msg, try_help)).encode())

    def test_file_names_are_quoted_in_messages(self):
        for name, shown in [
            ("plain-name_1.txt", "plain-name_1.txt"),
            ("a b", "'a b'"),
            ("it's", "\"it's\""),
            ("it's $HOME", "'it'\\''s $HOME'"),
            ("new\nline", "'new'$'\\n''line'"),
            ("\x1b[31mred", "''$'\\033''[31mred'"),
            ("tab\t", "'tab'$'\\t'"),
            ("", "''"),
        ]:
            with self.subTest(name=name):
                for args in ([name], ["-l", name], ["stats", name]):
                    r = subprocess.run(HAMHASH + args, capture_output=True, cwd=self.dir.name)
                    self.assertEqual(r.returncode, 1)
                    self.assertIn(b"hamhash: %s: No such file or directory\n" % shown.encode(), r.stderr)
                    self.assertIsNone(re.search(rb"[\x00-\x09\x0b-\x1f\x7f]", r.stderr), r.stderr)
        # Letters of other scripts as the locale's character set has them;
        # C1 controls and bytes that are not characters escaped.
        for name, locale, shown in [("caf\u00e9", "C.UTF-8", "caf\u00e9"),
                                    ("caf\u00e9", "C", "'caf'$'\\303\\251'"),
                                    ("a\u009bb", "C.UTF-8", "'a'$'\\302\\233''b'"),
                                    ("x\udcff", "C.UTF-8", "'x'$'\\377'")]:
            if len(HAMHASH) > 1 and locale != "C":
                continue  # an emulated target may not read the host's locale files
            with self.subTest(name=name, locale=locale):
                r = subprocess.run(HAMHASH + [name], capture_output=True, cwd=self.dir.name,
                                   env=dict(os.environ, LC_ALL=locale))
                self.assertIn(b"hamhash: %s: No such" % shown.encode(), r.stderr)

    def test_progress_line_is_cleared_before_a_message(self):
        keys = self.file("keys", b"k\n" * 1000001)
        missing = os.path.join(self.dir.name, "missing")
        leader, follower = pty.openpty()
        self.addCleanup(os.close, leader)
        with open(os.devnull, "wb") as null:
            p = subprocess.Popen(HAMHASH + ["stats", keys, missing], stdout=null, stderr=follower)
        os.close(follower)
        err = b""
        while True:
            try:
                chunk = os.read(leader, 4096)
            except OSError:  # the other end closed
                break
            if not chunk:
                break
            err += chunk
        self.assertEqual(p.wait(), 1)
        self.assertRegex(err, rb"\rhamhash: \d+ keys\r\x1b\[Khamhash: %s: No such file"
                         % re.escape(missing.encode()))


class Check(Case):
    def sums(self, args, name="sums"):
        r = run(*args)
        self.assertEqual(r.returncode, 0, r.stderr)
        return self.file(name, r.stdout)

    def test_round_trips(self):
        a = self.file("a", b"abc")
        b = self.file("new\nline", b"")
        c = self.file("back\\slash", b"\0\xff")
        ok = "%s: OK\n" % a + "\\%s: OK\n" % b.replace("\n", "\\n") + \
            "\\%s: OK\n" % c.replace("\\", "\\\\")
        keys = ["abc", "", "two  spaces", "new\nline", "cr\r", "back\\", " lead"]
        key_ok = "".join(("\\" if Escaped(k) != k else "") + Escaped(k) + ": OK\n" for k in keys)
        # Lines hold no newline, but NUL bytes, also beside what looks like
        # their escape.
        line_keys = keys[:3] + keys[4:] + ["\0", "nul\0", "\\0", "a\0\\0\r\\b"]
        lines = self.file("lines", "\n".join(line_keys).encode())
        lines_ok = "".join(("\\" if Escaped(k) != k else "") + Escaped(k) + ": OK\n"
                           for k in line_keys)
        for out_args, check_args, want in [
            ([a, b, c], [], ok),
            (["-d", a, b, c], ["-d"], ok),
            (["-f", "3,5", a, b, c], ["-f", "5,3"], ok),
            (["-d", "-f", "2", a, b, c], ["--decimal", "--function=2"], ok),
            (["-s"] + keys, ["-s"], key_ok),
            (["-f", "4", "-d", "-s"] + keys, ["-s", "-f", "4", "-d"], key_ok),
            (["-l", lines], ["-s"], lines_ok),
        ]:
            with self.subTest(out=out_args, check=check_args):
                sums = self.sums(out_args)
                self.assertRun(["-c"] + check_args + [sums], want)
                with open(sums, "rb") as f:
                    self.assertRun(["--check"] + check_args, want, stdin=f.read())

    def test_failures(self):
        a = self.file("a", b"abc")
        b = self.file("b", b"def")
        sums = self.sums([a, b])
        self.file("b", b"changed")
        self.assertRun(["-c", sums], "%s: OK\n%s: FAILED\n" % (a, b), status=1,
                       err=b"hamhash: WARNING: 1 computed checksum did NOT match\n")
        self.assertRun(["-c", "--quiet", sums], "%s: FAILED\n" % b, status=1, err=b"did NOT match")
        r = self.assertRun(["-c", "--status", sums], "", status=1)
        self.assertEqual(r.stderr, b"")
        os.remove(a)
        r = self.assertRun(["-c", sums], "%s: FAILED open or read\n%s: FAILED\n" % (a, b), status=1)
        self.assertEqual(r.stderr.decode(),
                         "hamhash: %s: No such file or directory\n" % a +
                         "hamhash: WARNING: 1 listed file could not be read\n"
                         "hamhash: WARNING: 1 computed checksum did NOT match\n")
        missing = os.path.join(self.dir.name, "nolist")
        self.assertRun(["-c", missing], "", status=1,
                       err=b"hamhash: %s: No such file or directory\n" % missing.encode())

    def test_wrong_values_and_formats(self):
        good = line(b"abc", "abc")
        wrong = line(b"abd", "abc")
        upper = good[:8].upper() + good[8:]
        for text, args, out, status, err in [
            (good + wrong + wrong, [], "abc: OK\nabc: FAILED\nabc: FAILED\n", 1,
             "WARNING: 2 computed checksums did NOT match"),
            (upper, [], "abc: OK\n", 0, ""),
            ("# a comment\n\n" + good.replace("\n", "\r\n"), [], "abc: OK\n", 0, ""),
            (good + "garbage\n", [], "abc: OK\n", 0, "WARNING: 1 line is improperly formatted"),
            (good + "garbage\n", ["--strict"], "abc: OK\n", 1, "WARNING: 1 line is improperly formatted"),
            (good + "x\ny\n", [], "abc: OK\n", 0, "WARNING: 2 lines are improperly formatted"),
            ("84f09160  abc\n", ["-f", "5"], "abc: OK\n", 0, ""),
            ("2230358368  abc\n", ["-f", "5", "-d"], "abc: OK\n", 0, ""),
            ("02230358368  abc\n", ["-f", "5", "-d"], "", 1, "no properly formatted"),
            ("4294967296  abc\n", ["-f", "5", "-d"], "", 1, "no properly formatted"),
            ("\\84f09160  a\\\\bc\n", ["-f", "5"], "\\a\\\\bc: FAILED\n", 1, "did NOT match"),
        ]:
            with self.subTest(text=text, args=args):
                self.assertRun(["-c", "-s"] + args, out, status=status, stdin=text.encode(),
                               err=err.encode())
        # Lines that are not of the form asked for.
        for text in ["", "# only a comment\n", good.replace("  ", " "), good.replace(" ", "  ", 1),
                     good[1:], "\\" + good.replace("abc", "a\\xc"), "\\" + good.replace("abc", "abc\\"),
                     good.replace("ee328325", "ee32832g"), good.replace("ee328325", "ee3283250"),
                     " " + good, good.rstrip("\n").rsplit("  ", 1)[0] + "\n"]:
            with self.subTest(text=text):
                self.assertRun(["-c", "-s"], "", status=1, stdin=text.encode(),
                               err=b"hamhash: -: no properly formatted checksum lines found\n")
        self.assertRun(["-c", "-s", "-f", "5"], "", status=1, stdin=good.encode(),
                       err=b"no properly formatted")

    def test_names_with_a_nul_are_improperly_formatted(self):
        a = self.file("a", b"abc")
        nul = line(b"abc", a).replace(a, a + "\0zzz")  # raw, as another program may write it
        for args in ([], ["-s"]):
            with self.subTest(args=args):
                r = self.assertRun(["-c"] + args, "", status=1, stdin=nul.encode(),
                                   err=b"hamhash: -: no properly formatted checksum lines found\n")
                self.assertNotIn(b"\0", r.stderr)
        r = self.assertRun(["-c"], "%s: OK\n" % a, stdin=(nul + line(b"abc", a)).encode(),
                           err=b"WARNING: 1 line is improperly formatted\n")
        self.assertNotIn(b"\0", r.stderr)
        # Escaped, as the command writes it, a NUL is read back: as a key,
        # but no file's name holds one.
        self.assertTrue(line(b"abc", "a\0").startswith("\\"))
        self.assertRun(["-c", "-s"], "\\a\\0: OK\n", stdin=line(b"a\0", "a\0").encode())
        self.assertRun(["-c"], "", status=1, stdin=line(b"abc", a + "\0").encode(),
                       err=b"no properly formatted")

    def test_dash_in_a_list_read_from_standard_input(self):
        # "-" would read the rest of the list as its key, and those lines
        # would go unchecked: it is improperly formatted there (as
        # sha256sum), and names standard input in a list read from a file.
        a = self.file("a", b"abc")
        good, bad = line(b"abc", a), line(b"abd", a)
        lst = line(b"abc", "-") + good * 30000 + bad
        r = self.assertRun(["-c", "--quiet"], "%s: FAILED\n" % a, status=1, stdin=lst.encode())
        self.assertIn(b"WARNING: 1 line is improperly formatted\n", r.stderr)
        self.assertIn(b"WARNING: 1 computed checksum did NOT match\n", r.stderr)
        sums = self.file("sums", lst.encode())
        r = self.assertRun(["-c", "--quiet", sums], "%s: FAILED\n" % a, status=1, stdin=b"abc")
        self.assertNotIn(b"improperly", r.stderr)
        # With -s the name is the key "-" itself, wherever the list is.
        self.assertRun(["-c", "-s"], "-: OK\n", stdin=line(b"-", "-").encode())

    def test_a_name_that_opens_the_list_itself(self):
        # /dev/stdin of a piped list, a FIFO list naming itself, or - in a
        # list that is standard input by another name, would read the rest
        # of the list as its key: its wrong lines unchecked, and the key's
        # value is known to whoever wrote the list.
        a = self.file("a", b"abc")
        rest = line(b"abd", a) * 3
        fifo = os.path.join(self.dir.name, "fifo")
        os.mkfifo(fifo)
        for name, args in [("/dev/stdin", []), (fifo, [fifo]), ("-", ["/dev/stdin"])]:
            with self.subTest(name=name, args=args):
                p = subprocess.Popen(HAMHASH + ["-c"] + args,
                                     stdin=subprocess.DEVNULL if fifo in args else subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                writer = open(fifo, "wb") if fifo in args else p.stdin
                writer.write(line(rest.encode(), name).encode())
                writer.flush()
                # The rest once hamhash has said something of the name, or
                # would be waiting on it to read the rest.
                select.select([p.stderr], [], [], 2)
                writer.write(rest.encode())
                writer.close()
                p.stdin = None  # closed above, or not a pipe
                out, err = p.communicate(timeout=60)
                self.assertEqual(p.returncode, 1, err)
                self.assertEqual(out.decode(), "%s: FAILED open or read\n" % name +
                                 "%s: FAILED\n" % a * 3)
                self.assertIn(b"hamhash: %s: file is the list being checked\n" % name.encode(), err)




    def test_a_fifo_list_whose_writer_has_closed(self):
        # The list's writer is gone by the time its last line names the list
        # itself: opening it would wait for ever on a writer.  A FIFO listed
        # before, with no writer yet, holds hamhash up meanwhile; what was
        # checked until then is out before it waits.
        a = self.file("a", b"abc")
        gate = os.path.join(self.dir.name, "gate")
        fifo = os.path.join(self.dir.name, "list")
        os.mkfifo(gate)
        os.mkfifo(fifo)
        for name, args in [(fifo, [fifo]), ("/dev/stdin", [])]:
            with self.subTest(name=name):
                text = (line(b"abc", a) + line(b"", gate) + line(b"", name)).encode()
                stdin = None
                if not args:
                    # The FIFO as standard input, written and closed before
                    # hamhash starts: a FIFO with no writer yet reads as empty.
                    stdin = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
                    w = os.open(fifo, os.O_WRONLY)
                    os.write(w, text)
                    os.close(w)
                    os.set_blocking(stdin, True)
                p = subprocess.Popen(HAMHASH + ["-c"] + args, stdin=stdin, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
                self.addCleanup(p.kill)
                if stdin is not None:
                    os.close(stdin)
                else:
                    with open(fifo, "wb") as w:
                        w.write(text)
                first = "%s: OK\n" % a
                got = b""
                while len(got) < len(first) and select.select([p.stdout], [], [], 20)[0]:
                    chunk = os.read(p.stdout.fileno(), 100)
                    if not chunk:
                        break
                    got += chunk
                self.assertEqual(got.decode(), first)
                open(gate, "wb").close()
                out, err = p.communicate(timeout=20)
                self.assertEqual((out.decode(), p.returncode),
                                 ("%s: OK\n" % gate + "%s: FAILED open or read\n" % name, 1), err)
                self.assertIn(b"hamhash: %s: file is the list being checked\n" % name.encode(), err)


class Manual(Case):
    def test_the_manual_names_the_options_of_help_and_no_others(self):
        # The manual's options are made from --help's text; the hand-written
        # rest must name no option that --help lacks, and leave none out.
        path = os.environ.get("HAMHASH_MANUAL")
        if not path:
            self.skipTest("HAMHASH_MANUAL names no manual page")
        with open(path) as f:
            page = re.sub(r"\\f[BIRP]", "", f.read())  # no font changes
        text = run("--help").stdout.decode()
        entries = set()
        for m in re.finditer(r"^  (?:-([A-Za-z]), |    )--([a-z][a-z-]*)", text, re.M):
            entries |= {"-" + m[1]} if m[1] else set()
            entries.add("--" + m[2])
        said = {"-" + m for m in re.findall(r"(?<![\w-])-([A-Za-z])\b", text)}
        said |= {"--" + m for m in re.findall(r"(?<![\w-])--([a-z][a-z-]*)", text)}
        in_page = {"-" + m for m in re.findall(r"(?<![\w\\-])\\-([A-Za-z])(?![\w\\])", page)}
        in_page |= {"--" + m for m in re.findall(r"\\-\\-([a-z][a-z-]*)", page)}
        self.assertIn("--strict", entries)
        self.assertLessEqual(said, entries)
        self.assertEqual(in_page, entries)


class Histogram(Case):
    def test_rows_run_from_the_least_to_the_largest_load(self):
        rng = random.Random(7)
        words = [b"w%d" % rng.randrange(10 ** 6) for _ in range(3000)]
        cases = [([b"k"] * n, 2) for n in (1, 11, 12, 13, 23, 24, 25, 100)]
        cases += [([], 2), ([b"k"] * 12 + [b"j"] * 5, 3), (words, 61), (words, 7), (words, 1024),
                  ([b"%d" % i for i in range(36)], 2)]
        for keys, buckets in cases:
            with self.subTest(keys=len(keys), buckets=buckets, first=keys[:1]):
                r = run("stats", "-b", str(buckets), stdin=b"".join(k + b"\n" for k in keys))
                self.assertEqual(r.returncode, 0, r.stderr)
                blocks = r.stdout.decode().split(": buckets by load\n")[1:]
                self.assertEqual(len(blocks), 4)
                for f, block in zip(FUNCS, blocks):
                    loads = [0] * buckets
                    for k in keys:
                        loads[f(k) % buckets] += 1
                    rows = re.findall(r"^ +(\d+)(?:-(\d+))? \| #* +(\d+)$", block, re.M)
                    ranges = [(int(a), int(b or a), int(n)) for a, b, n in rows]
                    self.assertTrue(1 <= len(ranges) <= 12, block)
                    self.assertEqual(ranges[0][0], min(loads), block)
                    self.assertEqual(ranges[-1][1], max(loads), block)
                    width = ranges[0][1] - ranges[0][0] + 1
                    for (a, b, n), nxt in zip(ranges, ranges[1:] + [None]):
                        self.assertEqual(n, sum(a <= x <= b for x in loads), block)
                        if nxt:
                            self.assertEqual((b - a + 1, nxt[0]), (width, b + 1), block)
                    if width > 1:  # ranges only when one row a load would be too many
                        self.assertGreater(max(loads) - min(loads) + 1, 12, block)


if __name__ == "__main__":
    unittest.main()
