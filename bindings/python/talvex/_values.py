"""Range checks that run before a call, so that the frame carries exactly what was asked."""

from __future__ import annotations

import ctypes
from typing import Sequence

from . import native
from .errors import InvalidArgumentError


def _refuse(text: str) -> InvalidArgumentError:
    return InvalidArgumentError(native.ERR_INVALID_ARGUMENT, text)


def number(name: str, value: int, highest: int, lowest: int = 0) -> int:
    """`value` when it is an int from `lowest` to `highest`."""
    if not isinstance(value, int):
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
        raise _refuse(f"{name} takes {count} values, not {len(values)}")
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
        raise _refuse(f"{name} must be {wanted} bytes, not {len(data)}")
    array = (ctypes.c_ubyte * most)()
    ctypes.memmove(array, bytes(data), len(data))
    return array
