"""talvex.native against the C header: every export typed exactly, every constant equal."""

from __future__ import annotations

import ctypes
import re
import threading
from pathlib import Path
from typing import Callable

import pytest

from talvex import native

HEADER = Path(__file__).resolve().parents[3] / "include" / "Talvex.h"

C_TYPES = {
    "int": ctypes.c_int,
    "int*": native.INT_P,
    "unsigned char*": native.UCHAR_P,
    "unsigned short*": native.USHORT_P,
    "StatRecord*": native.STAT_P,
    "const char*": ctypes.c_char_p,
    "char*": ctypes.c_char_p,
    "void*": ctypes.c_void_p,
    "TalvexTraceFunction*": native.TalvexTraceFunction,
}


def header_functions() -> dict[str, list[str]]:
    text = HEADER.read_text()
    found: dict[str, list[str]] = {}
    for name, params in re.findall(r"TALVEX_API (?:int|const char\*) (\w+)\(([^)]*)\);", text):
        types = [] if params.strip() == "void" else [
            re.sub(r"\s*\*\s*", "*", re.sub(r"\s*\w+$", "", param.strip()))
            for param in params.split(",")]
        found[name] = types
    return found


def header_constants() -> dict[str, int]:
    return {name: int(value) for name, value in
            re.findall(r"\b((?:TALVEX|ERR|RESULT)_\w+) = (\d+)", HEADER.read_text())}


def test_the_header_declares_what_the_binding_expects() -> None:
    functions = header_functions()
    assert len(functions) == 45
    assert {"GetLastErrorDetail", "fnTalvex", "OpenNetEndpoint", "GetResultText"} <= set(functions)


@pytest.mark.parametrize("name,params", sorted(header_functions().items()))
def test_every_export_is_typed_as_the_header_declares_it(name: str, params: list[str]) -> None:
    function = getattr(native, name)
    assert function.restype is (ctypes.c_char_p if name == "GetResultText" else ctypes.c_int)
    assert function.argtypes == [C_TYPES[param] for param in params]


def test_every_constant_matches_the_header() -> None:
    constants = header_constants()
    assert len(constants) > 15
    for name, value in constants.items():
        assert getattr(native, name) == value, name


def test_the_stat_record_has_the_c_layout() -> None:
    assert ctypes.sizeof(native.StatRecord) == 4
    assert native.StatRecord.Value8.offset == 2


@pytest.mark.parametrize("call", [
    lambda: native.GetControllerInfo(b"x", None, None, None, None, 1),
    lambda: native.SetRelay(ctypes.byref(ctypes.c_int()), 1, None, 1),
    lambda: native.CloseNetPort("1"),
    lambda: native.OpenNetPort(1, "text, not bytes", None, None),
    lambda: native.ModeSwitch(None, None, None),
])
def test_a_wrong_call_is_a_type_error_before_the_library_runs(call: Callable[[], int]) -> None:
    with pytest.raises((ctypes.ArgumentError, TypeError)):
        call()


def test_the_boilerplate_exports() -> None:
    assert native.fnTalvex() == 42
    assert native.nTalvex.value == 0


def failed_open() -> int:
    handle = ctypes.c_int(0)
    result = native.OpenComPortByName(b"", ctypes.byref(ctypes.c_ubyte()), ctypes.byref(handle))
    assert (result, handle.value) == (native.ERR_COMM, -1)
    return result


def test_error_detail_writes_nothing_without_room() -> None:
    failed_open()
    untouched = ctypes.create_string_buffer(b"\x7f" * 8, 8)
    code = native.GetLastErrorDetail(untouched, 0)
    assert native.GetLastErrorDetail(None, 16) == code
    assert untouched.raw == b"\x7f" * 8


def test_error_detail_is_cut_and_terminated() -> None:
    failed_open()
    whole = ctypes.create_string_buffer(256)
    code = native.GetLastErrorDetail(whole, 256)
    short = ctypes.create_string_buffer(b"\x7f" * 8, 8)
    assert native.GetLastErrorDetail(short, 5) == code
    cut = whole.value[:4] + b"\0"
    assert short.raw[: len(cut)] == cut


def test_error_detail_belongs_to_the_thread_that_failed() -> None:
    failed_open()
    seen: list[tuple[int, bytes]] = []

    def other_thread() -> None:
        text = ctypes.create_string_buffer(64)
        seen.append((native.GetLastErrorDetail(text, 64), text.value))

    thread = threading.Thread(target=other_thread)
    thread.start()
    thread.join()
    assert seen == [(0, b"")]
