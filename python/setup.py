# SPDX-License-Identifier: BSD-2-Clause
"""Builds the hamhash module with pip or setuptools, without CMake.

The library's sources (hash/, lib/) are compiled into the module as CMake
compiles them; the headers CMake generates are written here.  The files of
lib/ named for an instruction set (many_avx2.cc) are compiled with that
set's flags (and one family of them with more, as func5_avx2.cc), and only
where the processor family has it.
"""
import pathlib
import platform
import re
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

TOP = pathlib.Path(__file__).resolve().parent.parent
VERSION = re.search(r"project\(hamhash VERSION ([0-9.]+)", (TOP / "CMakeLists.txt").read_text())[1]

# Each instruction set's processor families, flags, whether it is one of
# the wide sets (HAMHASH_SIMD_WIDE), and the family of its files that takes
# more flags with those, from the list CMakeLists.txt reads.
ISA = {}
for line in (TOP / "lib" / "instruction_sets.txt").read_text().splitlines():
    if line[:1].isalpha():
        name, machines, flags, wide, more = line.split()
        family, _, extra = more.partition(":")
        ISA[name] = (tuple(m.lower() for m in machines.split(",")),
                     [] if flags == "-" else flags.split(","), wide == "yes",
                     (family, extra.split(",")) if extra else None)


def isa_of(source):
    """The instruction set a file of lib/ is for (many_avx2.cc), or None."""
    suffix = source.stem.rsplit("_", 1)[-1]
    return suffix if suffix in ISA else None


def library_sources():
    """The library's sources for this processor, each with its flags, and
    the macros that tell the library which vector paths it has."""
    machine = platform.machine().lower()
    simd = sys.maxsize > 2**32 and sys.platform != "win32"
    sources, macros = [], set()  # lib/funcs.cc compiles hash/hash_func.cc
    for source in sorted((TOP / "lib").glob("*.cc")):
        isa = isa_of(source)
        if isa is None:
            sources.append((source, []))
        elif simd and machine in ISA[isa][0]:
            more = ISA[isa][3]
            family = source.stem.rsplit("_", 1)[0]
            sources.append((source, ISA[isa][1] + (more[1] if more and more[0] == family else [])))
            macros.add("HAMHASH_SIMD")
            if ISA[isa][2]:
                macros.add("HAMHASH_SIMD_WIDE")
    return sources, [(m, "1") for m in sorted(macros)]


# CMake's for the library in a release build.
CXX_FLAGS = ["-std=c++17", "-O3", "-DNDEBUG", "-fvisibility=hidden", "-fvisibility-inlines-hidden",
             "-falign-functions=64"]

GENERATED = {
    "hash_ext_config.h": "#define HAMHASH_HAVE_U_INT_TYPES 1\n" if sys.platform != "win32" else "",
    "hamhash_version.h": "".join(
        f"#define HAMHASH_VERSION_{part} {number}\n"
        for part, number in zip(("MAJOR", "MINOR", "PATCH"), VERSION.split("."))
    ) + f'#define HAMHASH_VERSION_STRING "{VERSION}"\n',
}


class BuildWithLibrary(build_ext):
    """Compiles the library's C++ sources, each with its own flags, into a
    static library that the module links, as CMake's hamhash_static."""

    def build_extension(self, ext):
        include = pathlib.Path(self.build_temp) / "include"
        include.mkdir(parents=True, exist_ok=True)
        for name, body in GENERATED.items():
            guard = name.upper().replace(".", "_")
            text = f"#ifndef {guard}\n#define {guard}\n{body}#endif\n"
            path = include / name
            if not path.exists() or path.read_text() != text:
                path.write_text(text)
        ext.include_dirs += [str(include)]
        sources, macros = library_sources()
        objects = []
        for source, flags in sources:
            objects += self.compiler.compile(
                [str(source)],
                output_dir=self.build_temp,
                macros=macros,
                include_dirs=ext.include_dirs,
                extra_postargs=CXX_FLAGS + flags,
            )
        self.compiler.create_static_lib(objects, "hamhash", output_dir=self.build_temp)
        ext.extra_objects = [self.compiler.library_filename("hamhash", output_dir=self.build_temp)]
        super().build_extension(ext)


setup(
    name="hamhash",
    version=VERSION,
    description="Key hash functions of a hash access method",
    license="BSD-2-Clause",
    packages=["hamhash"],
    package_data={"hamhash": ["__init__.pyi", "py.typed"]},
    ext_modules=[
        Extension(
            "hamhash.__init__",
            sources=["_hamhash.c"],
            include_dirs=[str(TOP / "include")],
            # The library's symbols stay inside the module.
            extra_link_args=["-Wl,--exclude-libs,ALL"] if sys.platform == "linux" else [],
        )
    ],
    cmdclass={"build_ext": BuildWithLibrary},
    python_requires=">=3.10",
    zip_safe=False,
)
