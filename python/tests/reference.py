# SPDX-License-Identifier: BSD-2-Clause
"""The four recurrences, one byte at a time: what the module must give."""

MASK = 0xFFFFFFFF

# Each function's step for a byte c is affine in h for a fixed c:
# h -> (MUL * h + ADD + c) for func2 .. func4, (MUL * h) ^ c for func5.
MUL = {2: 0x63C63CD9, 3: 65599, 4: 33, 5: 16777619}
ADD = {2: 0x9C39C33D, 3: 0, 4: 0, 5: 0}


def ref(f, data, h=0):
    mul, add = MUL[f], ADD[f]
    for c in bytes(data):
        h = ((mul * h) & MASK) ^ c if f == 5 else (mul * h + add + c) & MASK
    return h


def zeros(f, h, n):
    """ref(f, bytes(n), h) for any n, by squaring the zero byte's step."""
    a, b = MUL[f], ADD[f]  # h -> a * h + b
    while n:
        if n & 1:
            h = (a * h + b) & MASK
        a, b = (a * a) & MASK, (a * b + b) & MASK
        n >>= 1
    return h
