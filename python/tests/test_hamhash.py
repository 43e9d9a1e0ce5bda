# SPDX-License-Identifier: BSD-2-Clause
import array
import gc
import mmap
import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig
import threading
import time

import pytest
from hypothesis import given
from hypothesis import strategies as st

import hamhash
from reference import ref, zeros

try:
    import numpy as np
except ImportError:
    np = None
needs_numpy = pytest.mark.skipif(np is None, reason="numpy is not installed")

FUNCS = (2, 3, 4, 5)
FUNC = {2: hamhash.func2, 3: hamhash.func3, 4: hamhash.func4, 5: hamhash.func5}
HAM = {2: hamhash.ham2, 3: hamhash.ham3, 4: hamhash.ham4, 5: hamhash.ham5}
# 24 bytes: zero, top-bit and 0xff bytes, a length that every item size divides.
KEY = bytes([0, 1, 0x7F, 0x80, 0xFF, 0x61, 0, 0, 0x10, 0xFE]) + b"abcdefghijklmn"


@pytest.mark.parametrize(
    "key, values",
    [
        (b"", (0, 0, 0, 0)),
        (b"abc", (0xEE328325, 0x3025F862, 0x0001A9A6, 0x84F09160)),
        (b"hello", (0xCE86EE3D, 0x28D19932, 0x07933074, 0xEC6D6BE8)),
        (b"\xff", (0x9C39C43C, 0xFF, 0xFF, 0xFF)),
        (b"\x00\x00", (0x2B208DF2, 0, 0, 0)),
        (b"a\x00", (0xF93D9C2B, 0x61 * 65599, 0x61 * 33, (0x61 * 16777619) & 0xFFFFFFFF)),
    ],
)
def test_known_values(key, values):
    for f, want in zip(FUNCS, values):
        assert ref(f, key) == want
        assert FUNC[f](key) == want


@given(st.binary(max_size=3000))
def test_functions_match_the_reference(data):
    for f in FUNCS:
        assert FUNC[f](data) == ref(f, data)


# Every kind of bytes-like object, each holding KEY's bytes.
BUFFERS = [
    pytest.param(lambda b: b, id="bytes"),
    pytest.param(bytearray, id="bytearray"),
    pytest.param(memoryview, id="memoryview"),
    pytest.param(lambda b: memoryview(b).cast("I"), id="memoryview-I"),
    pytest.param(lambda b: memoryview(bytearray(b"..") + b)[2:], id="memoryview-slice"),
    pytest.param(lambda b: array.array("H", b), id="array-H"),
    pytest.param(lambda b: array.array("d", b), id="array-d"),
    pytest.param(lambda b: _mmap_of(b), id="mmap"),
    pytest.param(lambda b: np.frombuffer(b, np.uint8), id="numpy-uint8", marks=needs_numpy),
    pytest.param(
        lambda b: np.frombuffer(b, np.int32).reshape(2, 3), id="numpy-2d", marks=needs_numpy
    ),
]


def _mmap_of(b):
    m = mmap.mmap(-1, len(b))
    m.write(b)
    return m


@pytest.mark.parametrize("make", BUFFERS)
def test_every_buffer_type(make):
    obj = make(KEY)
    want = {f: ref(f, KEY) for f in FUNCS}
    for f in FUNCS:
        assert FUNC[f](obj) == want[f]
        assert HAM[f](obj).intdigest() == want[f]
    assert list(hamhash.many(3, [obj, obj])) == [want[3]] * 2
    assert list(hamhash.many(5, obj, array.array("q", [0, len(KEY)]))) == [want[5]]


NOT_CONTIGUOUS = [
    pytest.param(lambda: memoryview(KEY)[::2], id="memoryview-step"),
    pytest.param(lambda: np.arange(8, dtype=np.uint8)[::2], id="numpy-step", marks=needs_numpy),
    pytest.param(
        lambda: np.zeros((2, 3), np.uint8, order="F"), id="numpy-fortran", marks=needs_numpy
    ),
]

# Each way a key reaches the module.
CALLS = [
    pytest.param(hamhash.func3, id="func3"),
    pytest.param(hamhash.ham3, id="ham3"),
    pytest.param(lambda x: hamhash.ham3().update(x), id="update"),
    pytest.param(lambda x: hamhash.many(3, [b"ok", x]), id="many-list"),
    pytest.param(lambda x: hamhash.many(3, x, array.array("i", [0, 0])), id="many-data"),
]


@pytest.mark.parametrize("call", CALLS)
def test_str_and_non_buffers_are_refused(call):
    with pytest.raises(TypeError, match="Strings must be encoded before hashing"):
        call("abc")
    with pytest.raises(TypeError):
        call(3)


@pytest.mark.parametrize("call", CALLS)
@pytest.mark.parametrize("make", NOT_CONTIGUOUS)
def test_non_contiguous_buffers_raise_buffer_error(call, make):
    with pytest.raises(BufferError, match="contiguous"):
        call(make())


@given(st.binary(max_size=6000), st.lists(st.integers(0, 6000), max_size=8))
def test_update_in_pieces_gives_the_whole_key(data, cuts):
    cuts = sorted(c for c in cuts if c <= len(data))
    for f in FUNCS:
        h = HAM[f]()
        for a, b in zip([0] + cuts, cuts + [len(data)]):
            h.update(memoryview(data)[a:b])
        want = ref(f, data)
        assert h.intdigest() == want
        assert h.digest() == want.to_bytes(4, "big")
        assert h.hexdigest() == f"{want:08x}"


def test_copy_is_independent_and_reset_starts_again():
    h = hamhash.ham2(b"ab")
    c = h.copy()
    c.update(b"c")
    h.update(b"x")
    assert (h.intdigest(), c.intdigest()) == (ref(2, b"abx"), ref(2, b"abc"))
    h.reset()
    h.update(b"abc")
    assert h.intdigest() == c.intdigest()


@pytest.mark.parametrize("f", FUNCS)
def test_new_and_attributes(f):
    name = f"ham{f}"
    for h in (hamhash.new(name, b"abc"), hamhash.new(name, data=b"abc"), HAM[f](data=b"abc")):
        assert isinstance(h, hamhash.Hash)
        assert (h.name, h.digest_size, h.block_size) == (name, 4, 1)
        assert h.intdigest() == ref(f, b"abc")


def test_new_refuses_other_names_and_hash_has_no_constructor():
    for name in ("md5", "ham1", "ham3 ", "ham"):
        with pytest.raises(ValueError, match="unsupported hash type"):
            hamhash.new(name)
    with pytest.raises(TypeError):
        hamhash.Hash()


@given(st.lists(st.binary(max_size=100), max_size=40))
def test_many_over_a_list(keys):
    for f in FUNCS:
        got = hamhash.many(f, keys)
        assert isinstance(got, array.array) and got.typecode == "I"
        assert list(got) == [ref(f, k) for k in keys]
        assert hamhash.many(FUNC[f], iter(keys)) == got


def test_many_over_batches_of_mixed_objects():
    # Over several batches, with long keys and objects that hold views.
    keys = [bytes([i % 251]) * (i % 70) for i in range(1500)] + [KEY * 200]
    mixed = [[bytes, bytearray, memoryview][i % 3](k) for i, k in enumerate(keys)]
    for f in FUNCS:
        assert list(hamhash.many(f, mixed)) == [FUNC[f](k) for k in keys]


class Index:
    def __index__(self):
        return 4


def test_many_takes_func_as_any_integer_or_function():
    want = [ref(4, b"abc")]
    for func in (4, hamhash.func4, Index()):
        assert list(hamhash.many(func, [b"abc"])) == want
    if np is not None:
        assert list(hamhash.many(np.int64(4), [b"abc"])) == want


@pytest.mark.parametrize(
    "func, error",
    [(1, ValueError), (6, ValueError), (True, ValueError), (2**100, ValueError),
     ("3", TypeError), (3.0, TypeError), (len, TypeError), (None, TypeError)],
)
def test_many_refuses_other_funcs(func, error):
    with pytest.raises(error):
        hamhash.many(func, [b"abc"])


def test_many_without_offsets_refuses_one_buffer():
    with pytest.raises(TypeError, match="offsets"):
        hamhash.many(3, b"abc")
    with pytest.raises(TypeError, match="offsets"):
        hamhash.many(3, "abc")


OFFSET_TYPES = [pytest.param(lambda o, t=t: array.array(t, o), id=f"array-{t}") for t in "iIlLqQ"]
OFFSET_TYPES += [
    pytest.param(lambda o, t=t: np.array(o, dtype=t), id=t, marks=needs_numpy)
    for t in ("int32", "uint32", "int64", "uint64")
]
PACKED = b"xxabchello\xffworld!"
# Keys from offset 2 on (as in a sliced column), an empty one among them.
OFFSETS = [2, 5, 10, 10, 11, 17]


@pytest.mark.parametrize("make", OFFSET_TYPES)
def test_many_over_packed_keys_with_every_offset_type(make):
    keys = [PACKED[a:b] for a, b in zip(OFFSETS, OFFSETS[1:])]
    for f in FUNCS:
        assert list(hamhash.many(f, PACKED, make(OFFSETS))) == [ref(f, k) for k in keys]
    assert len(hamhash.many(3, PACKED, make([4]))) == 0


@given(st.lists(st.binary(max_size=60), max_size=300))
def test_many_packed_gives_the_list_form(keys):
    offsets = [0]
    for k in keys:
        offsets.append(offsets[-1] + len(k))
    data = b"".join(keys)
    for f in FUNCS:
        assert hamhash.many(f, data, array.array("Q", offsets)) == hamhash.many(f, keys)


@pytest.mark.parametrize(
    "offsets, error, message",
    [
        (array.array("q", []), ValueError, "empty"),
        (array.array("q", [0, 5, 4]), ValueError, "less than"),
        (array.array("q", [0, len(PACKED) + 1]), ValueError, "past the end"),
        (array.array("i", [-1, 3]), ValueError, "negative"),
        (array.array("q", [3, -2**63]), ValueError, "negative"),
        (array.array("Q", [0, 2**64 - 1]), ValueError, "past the end"),
        (array.array("I", [0, 2**32 - 1]), ValueError, "past the end"),
        (array.array("h", [0, 3]), TypeError, "offsets must be"),
        (array.array("d", [0, 3]), TypeError, "offsets must be"),
        (b"\x00\x00\x00\x00", TypeError, "offset_width=4"),
        (memoryview(array.array("i", [0, 1, 2, 3])).cast("B").cast("i", (2, 2)), ValueError,
         "one-dimensional"),
        pytest.param("0,3", TypeError, "Strings", id="str"),
    ],
)
def test_many_refuses_bad_offsets_before_hashing(offsets, error, message):
    out = array.array("I", [7] * 4)
    with pytest.raises(error, match=message):
        hamhash.many(3, PACKED, offsets, out=out)
    assert list(out) == [7] * 4


@needs_numpy
def test_many_refuses_offsets_in_the_other_byte_order():
    other = ">i4" if sys.byteorder == "little" else "<i4"
    with pytest.raises(TypeError, match="offsets must be"):
        hamhash.many(3, PACKED, np.array([0, 3], dtype=other))


def test_many_into_out():
    out = array.array("I", [7] * 5)
    assert hamhash.many(4, [b"a", b"bc", b""], out=out) is out
    assert list(out) == [ref(4, b"a"), ref(4, b"bc"), 0, 7, 7]
    assert hamhash.many(5, PACKED, array.array("i", [2, 5]), out=out) is out
    assert list(out) == [ref(5, b"abc"), ref(4, b"bc"), 0, 7, 7]
    if np is not None:
        nout = np.zeros(3, np.uint32)
        hamhash.many(3, [b"a", b"bc", b"d"], out=nout)
        assert nout.tolist() == [ref(3, k) for k in (b"a", b"bc", b"d")]


@pytest.mark.parametrize(
    "out, error",
    [
        (array.array("I", [0]), ValueError),  # too short
        (array.array("i", [0, 0]), TypeError),
        (array.array("Q", [0, 0]), TypeError),
        (bytearray(8), TypeError),
        (bytes(8), TypeError),  # read-only
        (memoryview(array.array("I", [0] * 4))[::2], BufferError),
        (memoryview(array.array("I", [0] * 4)).cast("B").cast("I", (2, 2)), BufferError),
    ],
)
def test_many_refuses_bad_out(out, error):
    with pytest.raises(error):
        hamhash.many(3, [b"a", b"b"], out=out)
    with pytest.raises(error):
        hamhash.many(3, b"ab", array.array("i", [0, 1, 2]), out=out)


def test_many_refuses_out_over_its_input():
    data = bytearray(PACKED[:12])
    with pytest.raises(ValueError, match="overlaps"):
        hamhash.many(3, data, array.array("i", [0, 4, 8]), out=memoryview(data).cast("I"))
    offsets = array.array("I", [0, 1, 2, 3])
    with pytest.raises(ValueError, match="overlaps"):
        hamhash.many(3, data, offsets, out=offsets)
    with pytest.raises(ValueError, match="overlaps"):
        hamhash.many(3, [b"x", data], out=memoryview(data).cast("I"))
    assert data == PACKED[:12] and list(offsets) == [0, 1, 2, 3]


def _in_threads(work, n):
    errors = []

    def run(i):
        try:
            work(i)
        except Exception as e:  # pragma: no cover - reported below
            errors.append(e)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(n)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors


def test_threads_hash_at_once():
    blobs = [bytes([i]) * 3 + KEY * (40000 + i) for i in range(8)]
    offsets = array.array("q", [0, 5000, len(blobs[0])])
    want = [[FUNC[f](b) for f in FUNCS] + [list(hamhash.many(3, b, offsets))] for b in blobs]
    got = [None] * len(blobs)

    def work(i):
        for _ in range(3):
            row = [FUNC[f](memoryview(blobs[i])) for f in FUNCS]
            got[i] = row + [list(hamhash.many(3, blobs[i], offsets))]

    _in_threads(work, len(blobs))
    assert got == want


def test_one_hasher_shared_by_threads():
    shared, piece = hamhash.ham4(), KEY * 10000  # long enough for updates to overlap

    def work(i):
        for _ in range(10):
            shared.update(piece)
            shared.copy().update(b"lost")

    _in_threads(work, 8)
    # Every update counted once, none lost to another thread's.
    assert shared.intdigest() == hamhash.func4(piece * 80)


def test_offsets_written_by_another_thread_while_hashing():
    # The GIL is released after the offsets are checked: a thread that then
    # points one past the end of data gets ValueError, never a read there.
    # In a process of its own, which such a read would kill.
    script = """if True:
        import array, threading, hamhash
        n = 1 << 21
        data = bytes(n)
        for attempt in range(5):
            offsets = array.array("q", range(n + 1))
            started = False

            def spoil():
                while not started:
                    pass
                offsets[n] = 1 << 60

            t = threading.Thread(target=spoil)
            t.start()
            started = True
            try:
                hamhash.many(3, data, offsets)
            except ValueError as e:
                assert "offsets" in str(e), e
            t.join()
    """
    r = subprocess.run([sys.executable, "-c", script], capture_output=True)
    assert r.returncode == 0, r.stderr.decode()


def test_no_reference_leaks():
    key, bad = bytearray(b"abc"), memoryview(b"abcd")[::2]
    offsets = array.array("i", [0, 1, 3])

    def calls():
        hamhash.func3(key)
        hamhash.ham3(key).copy().update(key)
        hamhash.many(3, [key, key])
        hamhash.many(3, key, offsets)
        for call in (
            lambda: hamhash.func3(bad),
            lambda: hamhash.many(3, key, offsets[::-1]),
            lambda: hamhash.many(3, [key, "x"]),
            lambda: hamhash.many(3, [key], out=bytes(4)),
        ):
            with pytest.raises((TypeError, ValueError, BufferError)):
                call()

    calls()
    before = [sys.getrefcount(o) for o in (key, bad, offsets)]
    for _ in range(100):
        calls()
    assert [sys.getrefcount(o) for o in (key, bad, offsets)] == before


def _resident_kib():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * mmap.PAGESIZE // 1024


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc/self/statm")
@pytest.mark.skipif("HAMHASH_SANITIZED" in os.environ,
                    reason="ASan holds freed memory back: the resident size grows")
def test_a_million_calls_keep_the_resident_size_flat():
    offsets = array.array("i", [0, 1, 3])

    def run(n):
        for _ in range(n):
            key = bytearray(b"abc")  # fresh, so that a lost reference keeps it alive
            hamhash.func3(key)
            hamhash.ham5(key).hexdigest()
            hamhash.many(3, [key])
            hamhash.many(3, key, offsets)
            try:
                hamhash.many(3, key, offsets[::-1])
            except ValueError:
                pass

    run(20000)
    gc.collect()
    before = _resident_kib()
    run(200000)  # five calls each
    gc.collect()
    assert _resident_kib() - before < 2048


@pytest.mark.large
def test_a_key_over_4_gib():
    n = 2**32 + 5
    m = mmap.mmap(-1, n, flags=mmap.MAP_PRIVATE)  # untouched pages stay unallocated
    m[:3] = b"abc"
    m[-3:] = b"xyz"
    want = {f: ref(f, b"xyz", zeros(f, ref(f, b"abc"), n - 6)) for f in FUNCS}
    assert hamhash.func2(m) == want[2]
    assert hamhash.ham3(m).intdigest() == want[3]
    assert list(hamhash.many(4, [b"abc", m])) == [ref(4, b"abc"), want[4]]
    tail = ref(2, b"xyz", zeros(2, 0, n - 6))  # m[3:]
    assert list(hamhash.many(2, m, array.array("Q", [0, 3, n]))) == [ref(2, b"abc"), tail]
    assert hamhash.many(5, m, array.array("q", [0, n])) == array.array("I", [want[5]])
    m.close()


def _wakes_while(call):
    # How often this thread wakes from short sleeps while another runs call:
    # many times where call lets Python run, rather than only before and
    # after.
    t = threading.Thread(target=call)
    t.start()
    woken = 0
    while t.is_alive():
        time.sleep(0.001)
        woken += 1
    t.join()
    return woken


@pytest.mark.large
def test_a_key_over_4_gib_releases_the_gil_in_every_form():
    m = mmap.mmap(-1, 2**32 + 1, flags=mmap.MAP_PRIVATE)
    for form, call in [("func2", lambda: hamhash.func2(m)), ("ham2", lambda: hamhash.ham2(m)),
                       ("many over a list", lambda: hamhash.many(2, [b"abc", m])),
                       ("many packed", lambda: hamhash.many(2, m, array.array("Q", [0, 2**32 + 1])))]:
        assert _wakes_while(call) > 20, form
    m.close()


# hashlib's manners, and start=, the running value a key continues from.


def test_hashlib_manners():
    assert hamhash.algorithms_available == hamhash.algorithms_guaranteed == {
        "ham2", "ham3", "ham4", "ham5"}
    for name in ("HAM3", "Ham3", "ham3"):
        assert hamhash.new(name, b"abc").name == "ham3"
    h = hamhash.new("ham4", b"abc", usedforsecurity=False)
    assert h.intdigest() == ref(4, b"abc")
    assert repr(h).startswith("<ham4 hamhash.Hash object @ 0x")
    assert hamhash.ham2(usedforsecurity=True).intdigest() == 0


@given(st.binary(max_size=300), st.binary(max_size=3000))
def test_start_continues_a_key(a, b):
    for f in FUNCS:
        h = ref(f, a)
        want = ref(f, a + b)
        assert FUNC[f](b, start=h) == want
        assert HAM[f](b, start=h).intdigest() == want
        assert hamhash.new(f"ham{f}", memoryview(b), start=h).intdigest() == want
        assert HAM[f](start=h).intdigest() == h


# A bool is no running value: start=True would quietly hash on from 1.
@pytest.mark.parametrize("start, error", [(-1, ValueError), (2**32, ValueError),
                                          (1.0, TypeError), ("1", TypeError),
                                          (True, TypeError), (False, TypeError)])
def test_start_is_a_32_bit_value(start, error):
    for call in (lambda: hamhash.func3(b"a", start=start),
                 lambda: hamhash.ham3(b"a", start=start),
                 lambda: hamhash.new("ham3", start=start)):
        with pytest.raises(error, match="start must be"):
            call()


# Each message names the argument at fault and a form that works.
@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: hamhash.many(3, b"abc", memoryview(array.array("i", [0, 1, 2, 3]))[::2]),
         BufferError, r"offsets is not contiguous.*array\.array\('q', offsets\)"),
        (lambda: hamhash.many(3, b"abc", [0, 3]), TypeError,
         r"offsets must be a buffer.*array\.array\('q'.*not list"),
        (lambda: hamhash.many(3, memoryview(b"abcd")[::2], array.array("i", [0, 1])),
         BufferError, r"^data: .*bytes\(\.\.\.\)"),
        (lambda: hamhash.many(3, [b"ab", 7]), TypeError, r"^keys\[1\]: "),
        (lambda: hamhash.many(3, [b"ab", "cd"]), TypeError,
         r"^keys\[1\]: Strings must be encoded before hashing"),
        (lambda: hamhash.many(3, 7), TypeError, r"keys must be an iterable.*\[b'abc'"),
        (lambda: hamhash.many(3, [b"a"], out=bytes(4)), TypeError,
         r"out is read-only.*array\.array\('I'"),
        (lambda: hamhash.many(3, [b"a"], out=[0]), TypeError, r"out must be a writable buffer"),
        (lambda: hamhash.many(3, [b"a"], length=1), TypeError, r"length= is for packed keys"),
        (lambda: hamhash.many(3, b"ab", array.array("i", [0, 1, 2]), length=True), TypeError,
         r"^length must be an int, not bool"),
        (lambda: hamhash.many(3, b"ab", array.array("i", [0, 1, 2]), offset=False), TypeError,
         r"^offset must be an int, not bool"),
        (lambda: hamhash.many(3), TypeError, r"many\(func, keys\) or many\(func, data, offsets\)"),
        (lambda: hamhash.ham3(b"a", b"b"), TypeError, r"ham3\(\)"),
        (lambda: hamhash.ham5(bogus=1), TypeError, r"ham5\(\)"),
        (lambda: hamhash.func4(), TypeError, r"func4\(\) takes exactly one"),
        (lambda: hamhash.func4(b"a", begin=1), TypeError, r"func4\(\) got an unexpected"),
    ],
)
def test_messages_name_the_argument(call, error, message):
    with pytest.raises(error, match=message):
        call()


@needs_numpy
def test_read_only_numpy_out_is_refused_as_bytes_are():
    out = np.zeros(2, np.uint32)
    out.flags.writeable = False
    with pytest.raises(TypeError, match="out is read-only"):
        hamhash.many(3, [b"a"], out=out)


# out= is written only once every value is known, and need not be aligned.


@pytest.mark.parametrize("bad", [pytest.param("x", id="str"),
                                 pytest.param(memoryview(b"abcd")[::2], id="non-contiguous")])
def test_out_is_left_as_it_was_on_an_error(bad):
    out = array.array("I", [7] * 5000)
    with pytest.raises((TypeError, BufferError)):
        hamhash.many(3, [b"key"] * 4999 + [bad], out=out)
    assert out == array.array("I", [7] * 5000)


def _misaligned(n):
    """A writable 'I' view of n values at an address that is not a multiple of 4."""
    return memoryview(bytearray(4 * n + 1))[1:].cast("I")


def test_out_may_be_misaligned_in_every_form():
    keys = [bytes([i]) * i for i in range(100)]
    data, offsets = b"".join(keys), array.array("q", [0])
    for k in keys:
        offsets.append(offsets[-1] + len(k))
    want = [ref(3, k) for k in keys]
    for n in (3, 100):  # in the small arrays and beyond
        for call in (lambda out: hamhash.many(3, keys[:n], out=out),
                     lambda out: hamhash.many(3, data, offsets[:n + 1], out=out)):
            out = _misaligned(n)
            assert call(out) is out
            assert out.tolist() == want[:n]
    if np is not None:
        raw = np.zeros(401, np.uint8)
        view = raw[1:].view(np.uint32)
        assert not view.flags.aligned
        hamhash.many(3, keys, out=view)
        assert view.tolist() == want


# A snapshot of the list: nothing that runs during the call can move its keys.

_LIST_CHANGED_BY_A_THREAD = """if True:
    import sys, threading, hamhash
    orig = [bytes([i % 251]) * 64 for i in range(20000)]
    want = hamhash.many(3, orig)
    for attempt in range(5):
        keys, go = list(orig), threading.Event()

        def spoil():
            go.wait()
            keys.clear()

        t = threading.Thread(target=spoil)
        t.start()
        go.set()
        got = hamhash.many(3, keys)  # its batches release the GIL: spoil() runs then
        t.join()
        assert got == want or len(got) == 0, (len(got), attempt)
"""


def test_many_hashes_the_list_as_the_call_found_it():
    # A crash (reading past the list) must not take pytest with it.
    r = subprocess.run([sys.executable, "-c", _LIST_CHANGED_BY_A_THREAD], capture_output=True)
    assert r.returncode == 0, r.stderr.decode()


_LIST_EMPTIED_BY_A_KEY = """if True:
    import hamhash
    keys = []

    class K:
        def __buffer__(self, flags):
            keys.clear()
            return memoryview(b"abc")

    keys[:] = [K(), b"x", b"y"] * 50
    assert list(hamhash.many(3, keys)) == [hamhash.func3(k) for k in [b"abc", b"x", b"y"] * 50]
"""


@pytest.mark.skipif(sys.version_info < (3, 12),
                    reason=f"PEP 688's __buffer__ needs Python 3.12 or later, this is "
                           f"{sys.version_info[0]}.{sys.version_info[1]}")
def test_a_key_whose_buffer_empties_the_list():
    r = subprocess.run([sys.executable, "-c", _LIST_EMPTIED_BY_A_KEY], capture_output=True)
    assert r.returncode == 0, r.stderr.decode()


# Packed keys as Arrow lays them out: Array.buffers() as they come.


def _arrow_buffers(keys, width, nulls=(), pad=64):
    """Validity bitmap, offsets and data of an Arrow (large_)string array of
    keys (None for a null), each buffer padded to a multiple of pad bytes as
    Arrow pads them."""
    data, offsets, bits = b"", [0], bytearray((len(keys) + 7) // 8)
    for i, k in enumerate(keys):
        if k is not None:
            data += k
            bits[i >> 3] |= 1 << (i & 7)
        offsets.append(len(data))
    raw = b"".join(o.to_bytes(width, sys.byteorder, signed=True) for o in offsets)

    def padded(b):
        return bytes(b) + bytes(-len(b) % pad)

    return padded(bits), padded(raw), padded(data)


ARROW_KEYS = [b"abc", None, b"", b"hello", None, b"\xff\x00", b"world!"] * 3


@pytest.mark.parametrize("width", (4, 8))
@pytest.mark.parametrize("with_validity", (True, False), ids=("validity", "no-validity"))
@pytest.mark.parametrize("offset, length", [(0, 21), (0, None), (3, 10), (20, 1), (21, 0)])
def test_arrow_layouts(width, with_validity, offset, length):
    keys = ARROW_KEYS if with_validity else [b"" if k is None else k for k in ARROW_KEYS]
    validity, offsets, data = _arrow_buffers(keys, width)
    n = length if length is not None else len(offsets) // width - 1 - offset
    want = [ref(4, k or b"") for k in keys[offset:offset + n]]
    if length is None:  # every offset after offset: the padding's zeros are refused
        with pytest.raises(ValueError, match="less than"):
            hamhash.many(4, data, offsets, offset=offset, offset_width=width)
        offsets = offsets[:(len(keys) + 1) * width]
        n = len(keys) - offset
        want = [ref(4, k or b"") for k in keys[offset:]]
    got = hamhash.many(4, data, offsets, length=length, offset=offset,
                       validity=validity if with_validity else None, offset_width=width)
    assert list(got) == want
    assert len(got) == n


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        ({}, TypeError, "offset_width=4"),
        ({"offset_width": 2}, ValueError, "offset_width must be 4 or 8"),
        ({"offset_width": 4, "length": 22}, ValueError, r"holds 22 offsets, offset \(0\) \+ length \(22\)"),
        ({"offset_width": 4, "length": 2, "offset": 20}, ValueError, r"offset \(20\) \+ length \(2\)"),
        ({"offset_width": 4, "length": 2**62, "offset": 2**62}, ValueError, "holds 22 offsets"),
        ({"offset_width": 4, "offset": 22}, ValueError, "none after offset 22"),
        ({"offset_width": 4, "offset": 2**64}, ValueError, "^offset is too large"),
        ({"offset_width": 4, "length": "2"}, TypeError, "^length: "),
        ({"offset_width": 4, "length": 21, "validity": b"\xff"}, ValueError, "validity holds 1"),
        ({"offset_width": 4, "length": -1}, ValueError, "length must not be negative"),
        ({"offset_width": 4, "length": 2, "validity": "ab"}, TypeError, "^validity: Strings"),
    ],
)
def test_arrow_layout_errors(kwargs, error, message):
    _, offsets, data = _arrow_buffers(ARROW_KEYS, 4, pad=1)
    with pytest.raises(error, match=message):
        hamhash.many(3, data, offsets, **kwargs)


def test_offset_width_must_match_typed_offsets():
    with pytest.raises(ValueError, match="offset_width=8, but offsets holds 4-byte"):
        hamhash.many(3, PACKED, array.array("i", OFFSETS), offset_width=8)
    assert len(hamhash.many(3, PACKED, array.array("i", OFFSETS), offset_width=4)) == 5


def test_typed_offsets_take_length_and_offset():
    keys = [PACKED[a:b] for a, b in zip(OFFSETS, OFFSETS[1:])]
    got = hamhash.many(2, PACKED, array.array("q", OFFSETS + [0, 0]), length=3, offset=1)
    assert list(got) == [ref(2, k) for k in keys[1:4]]


# What a fault in the batching would give, in the quick suite.


def test_many_packed_over_several_batches():
    keys = [bytes([i % 256]) * (i % 23) for i in range(10000)]
    data, offsets = b"".join(keys), array.array("I", [0])
    for k in keys:
        offsets.append(offsets[-1] + len(k))
    want = [ref(5, k) for k in keys]
    assert list(hamhash.many(5, data, offsets)) == want
    out = array.array("I", bytes(4 * len(keys)))
    assert list(hamhash.many(5, data, offsets, out=out)) == want
    assert list(hamhash.many(5, keys)) == want


def test_many_over_a_list_releases_the_gil():
    # Held, the lock lets this thread wake once or twice, when the call
    # ends; released, about once a millisecond of the call, fewer on a
    # loaded machine (10 in 50 ms on two busy cores).
    keys = [bytes(1 << 22)] * 400
    assert _wakes_while(lambda: hamhash.many(3, keys)) > 5


def test_no_result_is_leaked_on_an_error():
    tracemalloc = pytest.importorskip("tracemalloc")
    keys = [b"k"] * 10000 + ["not bytes"]

    def fail():
        with pytest.raises(TypeError):
            hamhash.many(3, keys)

    fail()
    tracemalloc.start()
    try:
        before = tracemalloc.get_traced_memory()[0]
        for _ in range(100):
            fail()
        grown = tracemalloc.get_traced_memory()[0] - before
    finally:
        tracemalloc.stop()
    assert grown < 400_000  # a result leaked each time would be 4 MB


# Against another Python's build.


def test_an_import_by_another_python_says_so(tmp_path):
    package = pathlib.Path(hamhash.__file__).parent
    copy = tmp_path / "hamhash"
    shutil.copytree(package, copy)
    built = next(copy.glob("__init__.*.so"))
    built.rename(copy / "__init__.cpython-39-x86_64-linux-gnu.so")  # another Python's name
    r = subprocess.run([sys.executable, "-c", "import hamhash"], capture_output=True, text=True,
                       cwd=tmp_path, env={**os.environ, "PYTHONPATH": str(tmp_path)})
    assert r.returncode != 0
    assert "ImportError: hamhash was built for another Python" in r.stderr, r.stderr
    assert "cpython-39" in r.stderr and sysconfig.get_config_var("EXT_SUFFIX") in r.stderr
