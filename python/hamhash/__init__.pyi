# SPDX-License-Identifier: BSD-2-Clause
import array
from typing import Any, Iterable, Literal, Protocol, SupportsIndex, TypeVar, Union, final, overload, type_check_only

# Any object of the buffer protocol (bytes, bytearray, memoryview, array,
# mmap): typeshed's names for it.  numpy's arrays are buffers too, which
# numpy's own stubs say only for Python 3.12's Buffer: they are known here
# by their array interface.
from _typeshed import ReadableBuffer, WriteableBuffer

@type_check_only
class _ArrayInterface(Protocol):
    @property
    def __array_interface__(self) -> dict[str, Any]: ...

_Bytes = Union[ReadableBuffer, _ArrayInterface]
_Out = TypeVar("_Out", bound=Union[WriteableBuffer, _ArrayInterface])

# func2 .. func5, as many() takes them (any other function it refuses).
@type_check_only
class _HamFunc(Protocol):
    def __call__(self, data: _Bytes, /, *, start: SupportsIndex = 0) -> int: ...

_Func = Union[SupportsIndex, _HamFunc]

__version__: str
algorithms_available: frozenset[str]
algorithms_guaranteed: frozenset[str]

def func2(data: _Bytes, /, *, start: SupportsIndex = 0) -> int: ...
def func3(data: _Bytes, /, *, start: SupportsIndex = 0) -> int: ...
def func4(data: _Bytes, /, *, start: SupportsIndex = 0) -> int: ...
def func5(data: _Bytes, /, *, start: SupportsIndex = 0) -> int: ...
@final
class Hash:
    @property
    def name(self) -> Literal["ham2", "ham3", "ham4", "ham5"]: ...
    @property
    def digest_size(self) -> Literal[4]: ...
    @property
    def block_size(self) -> Literal[1]: ...
    def update(self, data: _Bytes, /) -> None: ...
    def intdigest(self) -> int: ...
    def digest(self) -> bytes: ...
    def hexdigest(self) -> str: ...
    def copy(self) -> Hash: ...
    def reset(self) -> None: ...

def ham2(data: _Bytes = b"", *, usedforsecurity: bool = True, start: SupportsIndex = 0) -> Hash: ...
def ham3(data: _Bytes = b"", *, usedforsecurity: bool = True, start: SupportsIndex = 0) -> Hash: ...
def ham4(data: _Bytes = b"", *, usedforsecurity: bool = True, start: SupportsIndex = 0) -> Hash: ...
def ham5(data: _Bytes = b"", *, usedforsecurity: bool = True, start: SupportsIndex = 0) -> Hash: ...
def new(
    name: str, data: _Bytes = b"", *, usedforsecurity: bool = True, start: SupportsIndex = 0
) -> Hash: ...
# Positional-only by name, which stubtest reads in overloads as mypy does.
@overload
def many(
    __func: _Func, __keys: Iterable[_Bytes], __offsets: None = None, *, out: None = None
) -> array.array[int]: ...
@overload
def many(__func: _Func, __keys: Iterable[_Bytes], __offsets: None = None, *, out: _Out) -> _Out: ...
@overload
def many(
    __func: _Func,
    __keys: _Bytes,
    __offsets: _Bytes,
    *,
    out: None = None,
    length: SupportsIndex | None = None,
    offset: SupportsIndex = 0,
    validity: _Bytes | None = None,
    offset_width: Literal[4, 8] | None = None,
) -> array.array[int]: ...
@overload
def many(
    __func: _Func,
    __keys: _Bytes,
    __offsets: _Bytes,
    *,
    out: _Out,
    length: SupportsIndex | None = None,
    offset: SupportsIndex = 0,
    validity: _Bytes | None = None,
    offset_width: Literal[4, 8] | None = None,
) -> _Out: ...
def path() -> str: ...
