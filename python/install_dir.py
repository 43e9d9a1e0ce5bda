# SPDX-License-Identifier: BSD-2-Clause
"""Prints the folder, relative to the prefix given, that the package is
installed to for this Python: the first folder of its sys.path that is the
prefix's lib*/python*/(site|dist)-packages (Debian's /usr/lib/python3/
dist-packages for /usr, /usr/local/lib/python3.X/dist-packages for
/usr/local), otherwise Python's own scheme for a prefix (posix_prefix:
lib/python3.X/site-packages), which sys.path then needs."""
import os
import pathlib
import re
import sys
import sysconfig

prefix = pathlib.Path(os.path.abspath(sys.argv[1]))
for entry in sys.path:
    try:
        relative = pathlib.Path(os.path.abspath(entry)).relative_to(prefix).as_posix()
    except ValueError:
        continue
    if re.fullmatch(r"lib[^/]*/python[^/]*/(site|dist)-packages", relative):
        break
else:
    scheme = "nt" if os.name == "nt" else "posix_prefix"
    path = sysconfig.get_path("platlib", scheme, vars={"base": str(prefix), "platbase": str(prefix)})
    relative = pathlib.Path(path).relative_to(prefix).as_posix()
print(relative)
