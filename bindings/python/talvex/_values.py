"""Range checks that run before a call, so that the frame carries exactly what was asked."""

from __future__ import annotations

import ctypes
import os
from typing import Sequence

from . import native
from .errors import InvalidArgumentError


def _refuse(text: str) -> InvalidArgumentError:
    return InvalidArgumentError(native.ERR_INVALID_ARGUMENT, text)


def number(name: str, value: int, highest: int, lowest: int = 0) -> int:
    """`value` when it is an int from `lowest` to `highest`."""
    # A bool is an int to Python, but True as a port or a byte is a mistake, not a 1.
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if not lowest <= value <= highest:
        raise _refuse(f"{name} must be {lowest} to {highest}, not {value}")
    return value


def byte(name: str, value: int) -> int:
    """`value` when it fits in one byte."""
    return number(name, value, 0xFF)


def byte_values(name: str, values: Sequence[int], count: int) -> list[int]:
    """`count` byte values (a bytes object or a sequence of ints)."""
    if len(values) != count:
        raise _refuse(f"{name} takes {count} bytes, got {len(values)}")
    return [byte(f"{name}[{index}]", value) for index, value in enumerate(values)]


def block(name: str, data: bytes, size: int) -> ctypes.Array[ctypes.c_ubyte]:
    """Exactly `size` bytes, as a C array."""
    return prefix(name, data, size, size)


def prefix(name: str, data: bytes, least: int, most: int) -> ctypes.Array[ctypes.c_ubyte]:
    """From `least` to `most` bytes, in a C array of `most` bytes."""
    if not isinstance(data, (bytes, bytearray, memoryview)):
        raise TypeError(f"{name} must be bytes, not {type(data).__name__}")
    if not least <= len(data) <= most:
        wanted = f"{least}" if least == most else f"{least} to {most}"
        raise _refuse(f"{name} takes {wanted} bytes, got {len(data)}")
    array = (ctypes.c_ubyte * most)()
    ctypes.memmove(array, bytes(data), len(data))
    return array


def text(name: str, value: str, ascii_only: bool) -> bytes:
    """`value` as the C string the library reads: a NUL inside would cut it short, so that the
    library would see another text than the caller gave."""
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a str, not {type(value).__name__}")
    if "\0" in value:
        raise _refuse(f"{name} holds a NUL character, which would end it early")
    try:
        return value.encode("ascii") if ascii_only else os.fsencode(value)
    except UnicodeError:
        kind = "ASCII" if ascii_only else "a file name of this system"
        raise _refuse(f"{name} is not {kind}: {value!r}") from None
