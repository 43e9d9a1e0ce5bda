# SPDX-License-Identifier: BSD-2-Clause
"""Uses of the module for the type checkers (test_types.py): every line
marked "# wrong" must be refused, every other one accepted."""
import array
import mmap
import zlib

import hamhash

key = b"abc"
offsets = array.array("q", [0, 1, 3])
out = array.array("I", [0, 0])
total = hamhash.func3(key) + hamhash.func3(bytearray(key)) + hamhash.func3(memoryview(key))
total += hamhash.func3(array.array("B", key)) + hamhash.func3(mmap.mmap(-1, 3))
hamhash.func3(key, start=hamhash.func3(b"ab"))
hamhash.ham3(key, usedforsecurity=False, start=1).hexdigest()
hamhash.new("HAM3", key).intdigest()
values: array.array[int] = hamhash.many(3, [key, bytearray(key)])
same: array.array[int] = hamhash.many(hamhash.func3, [key], out=out)
hamhash.many(3, [key], None)
hamhash.many(3, [key], None, out=None)
hamhash.many(3, key, offsets)
hamhash.many(3, key, offsets, out=None)
hamhash.many(3, key, bytes(24), length=2, offset=0, validity=b"\x03", offset_width=8)
sorted(hamhash.algorithms_available)

hamhash.func3("abc")  # wrong
hamhash.func3(3)  # wrong
hamhash.func3(key, start="1")  # wrong
hamhash.many(zlib.crc32, [key])  # wrong
hamhash.many("3", [key])  # wrong
hamhash.many(3, "abc", offsets)  # wrong
hamhash.many(3, key, offsets, offset_width=2)  # wrong
hamhash.many(3, [key], length=2)  # wrong
text: str = hamhash.many(3, [key])  # wrong
hamhash.ham3(key, start=None)  # wrong
