"""Finds and loads the native Talvex library."""

from __future__ import annotations

import ctypes
import os
import sys
from pathlib import Path

LIBRARY_FILE = "Talvex.dll" if sys.platform == "win32" else "libTalvex.so.1"
LIBRARY_VARIABLE = "TALVEX_LIBRARY"


class LibraryNotFoundError(OSError):
    """No candidate for the native library could be loaded."""


def _candidates() -> list[str]:
    configured = os.environ.get(LIBRARY_VARIABLE)
    if configured:
        # A path given on purpose is the only one tried: falling back would hide the mistake.
        return [configured]
    found: list[str] = []
    beside = Path(__file__).resolve().parent / LIBRARY_FILE
    if beside.is_file():
        found.append(str(beside))
    found.append(LIBRARY_FILE)
    return found


def load_library() -> ctypes.CDLL:
    """Loads $TALVEX_LIBRARY when set, else a copy beside this package, else the loader's find."""
    failures: list[str] = []
    for candidate in _candidates():
        try:
            return ctypes.CDLL(candidate)
        except OSError as error:
            failures.append(f"{candidate}: {error}")
    tried = "; ".join(failures)
    raise LibraryNotFoundError(
        f"cannot load the Talvex library (set {LIBRARY_VARIABLE} to its path); tried {tried}"
    )
