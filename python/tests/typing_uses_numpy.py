# SPDX-License-Identifier: BSD-2-Clause
"""numpy's uses of the module for the type checkers (test_types.py)."""
import numpy as np
import numpy.typing as npt

import hamhash

keys = np.frombuffer(b"abchello", np.uint8)
offsets = np.array([0, 3, 8], np.int64)
out: npt.NDArray[np.uint32] = np.zeros(2, np.uint32)
hamhash.func3(keys)
hamhash.ham3(keys).update(keys)
same: npt.NDArray[np.uint32] = hamhash.many(3, keys, offsets, out=out)
hamhash.many(3, [keys], out=out)
hamhash.many(np.int64(3), keys, offsets)

hamhash.many(np.float64(3), keys, offsets)  # wrong
