# SPDX-License-Identifier: BSD-2-Clause
"""The package's __init__.py, imported only where this Python finds no
extension module of its own beside it: Python tries its extensions' names
before this file, so that the module it was built for is what loads."""
import pathlib as _pathlib
import sys as _sys
import sysconfig as _sysconfig

_built = sorted(p.name for p in _pathlib.Path(__file__).parent.glob("__init__.*")
                if p.suffix not in (".py", ".pyi", ".pyc"))
raise ImportError(
    f"hamhash was built for another Python ({', '.join(_built) or 'no extension module'} in "
    f"{_pathlib.Path(__file__).parent}); this is Python {_sys.version.split()[0]} "
    f"({_sys.executable}), which loads __init__{_sysconfig.get_config_var('EXT_SUFFIX')}: "
    f"build hamhash for it (cmake -DPython3_EXECUTABLE={_sys.executable}, or pip install ./python)"
)
