"""Exceptions for the library's result codes."""

from __future__ import annotations

import ctypes
import os
import re

from . import native

_NAMES = {
    native.RESULT_OK: "RESULT_OK",
    native.ERR_COMM: "ERR_COMM",
    native.ERR_CRC: "ERR_CRC",
    native.ERR_INVALID_HANDLE: "ERR_INVALID_HANDLE",
    native.ERR_NO_DATA: "ERR_NO_DATA",
    native.ERR_INVALID_ARGUMENT: "ERR_INVALID_ARGUMENT",
}

CONTROLLER_STATUS = "CONTROLLER_STATUS"
UNKNOWN_RESULT = "UNKNOWN_RESULT"

# The sentences of a time limit that struck: "no byte within 1000 ms",
# "reply incomplete after 2000 ms: 3 of 12 bytes".
_TIME_LIMIT = re.compile(r"\b(?:within|after) \d+ ms\b")


def result_name(code: int) -> str:
    """The header's name of a result code; every controller status 1 to 15 is CONTROLLER_STATUS."""
    if 1 <= code <= 15:
        return CONTROLLER_STATUS
    return _NAMES.get(code, UNKNOWN_RESULT)


def result_text(code: int) -> str:
    """The library's own text for a result code, "NAME: meaning" (GetResultText)."""
    text: bytes = native.GetResultText(code)
    return text.decode("utf-8", "replace")


class TalvexError(Exception):
    """A call that did not return RESULT_OK.

    `code` is the result, `name` its name in the header, `detail` the library's
    sentence about the failure and `os_error` the operating system's error
    number behind it (0 when there was none). The text is "<detail> (<code>, <name>)".
    """

    def __init__(self, code: int, detail: str = "", os_error: int = 0) -> None:
        self.code = code
        self.name = result_name(code)
        self.detail = detail
        self.os_error = os_error
        self.message = f"{detail or _meaning(code)} ({code}, {self.name})"
        super().__init__(self.message)

    def __str__(self) -> str:
        return self.message


def _meaning(code: int) -> str:
    text = result_text(code)
    return text.split(": ", 1)[1] if ": " in text else text


class CommError(TalvexError, OSError):
    """48: a send or receive failed or timed out, an open failed, or the link kind is wrong.

    Also an OSError, whose `errno` and `strerror` are the system's error behind it (None when
    there was none)."""

    def __init__(self, code: int, detail: str = "", os_error: int = 0) -> None:
        super().__init__(code, detail, os_error)
        if os_error:
            self.errno = os_error
            self.strerror = os.strerror(os_error)


class CommTimeoutError(CommError, TimeoutError):
    """48 where a time limit struck: no connection, no reply or not all of it in time."""


class CrcError(TalvexError):
    """49: the reply arrived whole but its CRC was wrong."""


class InvalidHandleError(TalvexError):
    """55: the handle names no open link (a closed controller raises it too)."""


class NoDataError(TalvexError):
    """238: no active data was waiting, or the connection is closed."""


class InvalidArgumentError(TalvexError, ValueError):
    """255: an argument that the frame cannot carry; nothing was sent."""


class ControllerStatusError(TalvexError):
    """1 to 15: the controller answered with this status code in `status`."""

    def __init__(self, code: int, detail: str = "", os_error: int = 0) -> None:
        super().__init__(code, detail, os_error)
        self.status = code


_CLASSES: dict[int, type[TalvexError]] = {
    native.ERR_COMM: CommError,
    native.ERR_CRC: CrcError,
    native.ERR_INVALID_HANDLE: InvalidHandleError,
    native.ERR_NO_DATA: NoDataError,
    native.ERR_INVALID_ARGUMENT: InvalidArgumentError,
}


def error_for(code: int, detail: str = "", os_error: int = 0) -> TalvexError:
    """The exception of the class that matches `code`."""
    if 1 <= code <= 15:
        return ControllerStatusError(code, detail, os_error)
    if code == native.ERR_COMM and not os_error and _TIME_LIMIT.search(detail):
        return CommTimeoutError(code, detail, os_error)
    return _CLASSES.get(code, TalvexError)(code, detail, os_error)


_DETAIL_SIZE = 512


def last_error_detail() -> tuple[int, str]:
    """The calling thread's last failure: its OS error number and the library's sentence."""
    text = ctypes.create_string_buffer(_DETAIL_SIZE)
    os_error = native.GetLastErrorDetail(text, _DETAIL_SIZE)
    return os_error, text.value.decode("utf-8", "replace")


def check(result: int) -> None:
    """Raises the matching exception, carrying this thread's error detail, unless result is 0."""
    if result:
        os_error, detail = last_error_detail()
        raise error_for(result, detail, os_error)
