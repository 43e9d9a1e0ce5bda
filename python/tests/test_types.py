# SPDX-License-Identifier: BSD-2-Clause
"""The type stubs, as mypy, its stubtest and pyright read them, each where
it is installed: the lines of typing_uses*.py marked "# wrong" refused,
every other one accepted, and the stubs the module's own signatures."""
import importlib.util
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

import pytest

import hamhash

HERE = pathlib.Path(__file__).parent
BUILD = pathlib.Path(hamhash.__file__).parent.parent
USES = [HERE / "typing_uses.py"]
if importlib.util.find_spec("numpy"):
    USES.append(HERE / "typing_uses_numpy.py")
ENV = {**os.environ, "MYPYPATH": str(BUILD), "PYTHONPATH": str(BUILD)}

needs_mypy = pytest.mark.skipif(importlib.util.find_spec("mypy") is None,
                                reason="mypy is not installed (Debian: apt-get install mypy)")
# The stubs are the same under a sanitizer: once is enough.
pytestmark = pytest.mark.skipif("HAMHASH_SANITIZED" in os.environ,
                                reason="the stubs are checked in the plain build")


def wrong_lines():
    return {(path.name, i) for path in USES
            for i, line in enumerate(path.read_text().splitlines(), 1) if line.endswith("# wrong")}


def run(*command):
    # In a folder of its own: stubtest writes its cache where it runs, and
    # the build tree is not for that (the install test checks that nothing
    # else writes there).
    with tempfile.TemporaryDirectory() as where:
        return subprocess.run(command, capture_output=True, text=True, cwd=where, env=ENV)


@needs_mypy
def test_mypy():
    r = run(sys.executable, "-m", "mypy", "--config-file", os.devnull, "--no-incremental",
            "--cache-dir", os.devnull, "--hide-error-context", "--no-error-summary", *map(str, USES))
    found = {(pathlib.Path(f).name, int(n)) for f, n in re.findall(r"^(.+?):(\d+): error:", r.stdout, re.M)}
    assert found == wrong_lines(), r.stdout + r.stderr


@needs_mypy
def test_stubtest():
    r = run(sys.executable, "-m", "mypy.stubtest", "--mypy-config-file", os.devnull, "hamhash")
    assert r.returncode == 0, r.stdout + r.stderr


@pytest.mark.skipif(shutil.which("pyright") is None,
                    reason="pyright is not installed (Debian has none; npm install pyright)")
def test_pyright():
    r = run("pyright", "--outputjson", "--pythonpath", sys.executable, *map(str, USES))
    found = {(pathlib.Path(d["file"]).name, d["range"]["start"]["line"] + 1)
             for d in json.loads(r.stdout)["generalDiagnostics"] if d["severity"] == "error"}
    assert found == wrong_lines(), r.stdout
