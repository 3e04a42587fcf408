"""A controller link and the calls that open one."""

from __future__ import annotations

from ctypes import byref, c_int, c_ubyte
from typing import Any, Callable, Union

from . import _values, native
from ._administration import Administration
from ._base import ControllerBase, _links
from ._events import Events
from ._links import CLOSED_ALL_SERIAL, REPLACED
from ._settings import Settings
from ._values import number
from .errors import check

COM_PORTS = 255


class Controller(Administration, Events, Settings):
    """One open link to one controller; a context manager that closes it.

    Calls on one controller run one at a time; calls on different controllers
    run at the same time. Every method raises a TalvexError subclass unless the
    library returns 0, and InvalidHandleError once the controller is closed.
    """


def _open(opener: Callable[[c_ubyte, c_int], Any], controller: Callable[[int, int], Controller],
          replaces: Callable[[ControllerBase], bool] = lambda _: False) -> Controller:
    address = c_ubyte(0)
    handle = c_int(-1)
    # The library closes the links that the open replaces whatever its outcome; the
    # controllers of those links learn it first, once the call running on each has ended.
    _links.retire(replaces, REPLACED)
    check(opener(address, handle))
    opened = controller(handle.value, address.value)
    _links.add(handle.value, opened)
    return opened


def open_net(host: str, port: int, *, endpoint: bool = True) -> Controller:
    """Connects to the controller at the dotted IPv4 address `host`, TCP port `port`, and
    probes it with 'G'.

    By default the link is one per address and port (OpenNetEndpoint): an earlier controller
    with the same host text and port is closed first, whatever the outcome, and links to other
    ports of the same address (the serial lines of one device server) stay open. With
    `endpoint=False` it is OpenNetPort, one link per address text: an earlier link to the same
    host text is closed whatever its port. A closed controller says why in its errors."""
    text = _values.text("host", host, ascii_only=True)
    tcp_port = number("port", port, 0xFFFF)
    def same(earlier: ControllerBase) -> bool:
        # A serial link holds no address text, even when the host text is empty.
        return (not earlier.serial and earlier.host == host
                and (not endpoint or earlier.port == tcp_port))

    call = native.OpenNetEndpoint if endpoint else native.OpenNetPort
    with _links.opening(host, tcp_port if endpoint else None):
        return _open(
            lambda address, handle: call(tcp_port, text, byref(address), byref(handle)),
            lambda handle, address: Controller(handle, address, False, host, tcp_port, endpoint),
            same)


def _serial(handle: int, address: int) -> Controller:
    return Controller(handle, address, True)


def open_serial(device: Union[int, str]) -> Controller:
    """Opens a serial controller and probes it with 'G': an int is a COM port number
    (OpenComPort; COM n is /dev/ttyS(n-1) on Linux), a str a device name (OpenComPortByName)."""
    if isinstance(device, str):
        name = _values.text("device", device, ascii_only=False)
        return _open(
            lambda address, handle: native.OpenComPortByName(name, byref(address), byref(handle)),
            _serial)
    port = number("device", device, COM_PORTS, lowest=1)
    return _open(
        lambda address, handle: native.OpenComPort(port, byref(address), byref(handle)), _serial)


def auto_open() -> Controller:
    """Opens the first of COM 1 to 10 whose controller answers 'G' (AutoOpenComPort)."""
    port = c_int(0)

    return _open(
        lambda address, handle: native.AutoOpenComPort(byref(port), byref(address), 0, byref(handle)),
        _serial)


def close_all_serial() -> None:
    """Closes every serial controller (CloseComPort); network controllers stay open."""
    _links.retire(lambda controller: controller.serial, CLOSED_ALL_SERIAL)
    check(native.CloseComPort())
