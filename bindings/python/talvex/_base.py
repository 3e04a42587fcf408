"""What every controller call shares: the handle, its lock and the call's scratch space."""

from __future__ import annotations

import threading
import warnings
from ctypes import byref, c_int, c_ubyte, c_ushort
from typing import TypeVar

from . import native
from ._links import FORKED, Links, reset_after_fork
from ._values import byte
from .errors import InvalidHandleError, check

Self = TypeVar("Self", bound="ControllerBase")

_SCRATCH_BYTES = 9


class ControllerBase:
    """One open link. The library writes its out-parameters into this object's scratch
    space, which the controller's lock keeps to one call at a time."""

    def __init__(self, handle: int, address: int, serial: bool, host: str = "", port: int = 0,
                 endpoint: bool = False) -> None:
        self._handle = handle
        self._closed_because = "the controller is closed"
        self._serial = serial
        self._host = host
        self._port = port
        self._endpoint = endpoint
        self._lock = threading.Lock()
        self._address = c_ubyte(address)
        self._address_ref = byref(self._address)
        self._flags = c_ubyte(0)
        self._flags_ref = byref(self._flags)
        self._status_code = 0
        self._bytes = [c_ubyte(0) for _ in range(_SCRATCH_BYTES)]
        self._refs = [byref(value) for value in self._bytes]
        self._count = c_int(0)
        self._count_ref = byref(self._count)
        self._number = c_ushort(0)
        self._number_ref = byref(self._number)
        self._data = (c_ubyte * native.TALVEX_CHANNEL_DATA_SIZE)()

    @property
    def lock(self) -> threading.Lock:
        """Held during every call on this controller."""
        return self._lock

    @property
    def handle(self) -> int:
        """The library's handle of this link."""
        return self._live()

    @property
    def closed(self) -> bool:
        """True once close() ran or the library closed the link."""
        return self._handle < 0

    @property
    def serial(self) -> bool:
        """True for a serial link, False for a network link."""
        return self._serial

    @property
    def host(self) -> str:
        """The address text of a network link ("" for a serial one)."""
        return self._host

    @property
    def port(self) -> int:
        """The TCP port of a network link (0 for a serial one)."""
        return self._port

    @property
    def endpoint(self) -> bool:
        """True when the link was opened per address and port (OpenNetEndpoint)."""
        return self._endpoint

    @property
    def address(self) -> int:
        """The controller address sent in frames; replies update it as the library does."""
        return self._address.value

    @address.setter
    def address(self, value: int) -> None:
        checked = byte("address", value)
        with self._lock:
            self._address.value = checked

    @property
    def status_flags(self) -> int:
        """The status flags (high nibble of the status byte) of the last reply that wrote them."""
        return self._flags.value

    @property
    def status_code(self) -> int:
        """The status code of the last channel or EAS message reply (0 when it held a message)."""
        return self._status_code

    def _live(self) -> int:
        if self._handle < 0:
            raise InvalidHandleError(native.ERR_INVALID_HANDLE, self._closed_because)
        return self._handle

    def _retire(self, reason: str) -> None:
        """Marks the link closed by the library; waits for a call running on it to end."""
        with self._lock:
            self._handle = -1
            self._closed_because = reason

    def _after_fork(self) -> None:
        self._lock = threading.Lock()
        self._handle = -1
        self._closed_because = FORKED

    def close(self) -> None:
        """Closes the link (CloseSpecComPort or CloseNetPort); a second close does nothing."""
        with self._lock:
            if self._handle < 0:
                return
            handle = self._handle
            self._handle = -1
            _links.remove(handle, self)
            closer = native.CloseSpecComPort if self._serial else native.CloseNetPort
            check(closer(handle))

    def __del__(self) -> None:
        # Like a file: a controller dropped while open closes its link, with a warning. Not
        # through close(): the collector may run on a thread that holds the registry's lock,
        # and the registry forgets a dead controller by itself.
        handle = getattr(self, "_handle", -1)
        if handle >= 0:
            warnings.warn(f"unclosed {self!r}", ResourceWarning, source=self)
            self._handle = -1
            (native.CloseSpecComPort if self._serial else native.CloseNetPort)(handle)

    def __enter__(self: Self) -> Self:
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __repr__(self) -> str:
        link = "serial" if self._serial else f"net {self._host}:{self._port}"
        state = "closed" if self.closed else f"handle {self._handle}"
        return f"<talvex.Controller {link} {state} address {self.address}>"


_links: Links[ControllerBase] = Links()
reset_after_fork(_links.after_fork)
