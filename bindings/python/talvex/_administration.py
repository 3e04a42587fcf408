"""Identity, address, mode, infrared direction, reader, clock, buffer and configuration."""

from __future__ import annotations

import datetime
from typing import Sequence

from . import native
from ._base import ControllerBase
from ._values import block, byte, byte_values
from .errors import check
from .records import ControllerInfo

CLOCK_SIZE = 6
CLOCK_BASE_YEAR = 2000
CONFIG_SIZE = 7


class Administration(ControllerBase):
    """The controller administration commands."""

    def info(self) -> ControllerInfo:
        """'G' (GetControllerInfo): sends no data; the reply's three data bytes are the identity."""
        b, r = self._bytes, self._refs
        with self._lock:
            check(native.GetControllerInfo(
                self._address_ref, r[0], r[1], r[2], self._flags_ref, self._live()))
            return ControllerInfo(b[0].value, b[1].value, b[2].value)

    def set_address(self, param1: int, param2: int) -> None:
        """'K' (SetControllerAddr): sends the two bytes of an address setting."""
        first, second = byte("param1", param1), byte("param2", param2)
        with self._lock:
            check(native.SetControllerAddr(
                self._address_ref, first, second, self._flags_ref, self._live()))

    def switch_mode(self, mode: int) -> int:
        """'M' (ModeSwitch): sends one mode byte; returns the mode that the controller reports."""
        value = self._bytes[0]
        with self._lock:
            value.value = byte("mode", mode)
            check(native.ModeSwitch(
                self._address_ref, self._refs[0], self._flags_ref, self._live()))
            return value.value

    def set_ir_direction(self, direction: int) -> int:
        """'N' (IRDirectionSetting): sends one infrared direction byte; returns the one reported."""
        value = self._bytes[0]
        with self._lock:
            value.value = byte("direction", direction)
            check(native.IRDirectionSetting(
                self._address_ref, self._refs[0], self._flags_ref, self._live()))
            return value.value

    def reader_connected(self) -> bool:
        """'Z' (GetControllerReaderConnectionStatus): sends no data; True when bit 7 of the
        reply's data byte is set."""
        with self._lock:
            check(native.GetControllerReaderConnectionStatus(
                self._address_ref, self._refs[0], self._flags_ref, self._live()))
            return self._bytes[0].value == 1

    def set_clock(self, clock: bytes) -> None:
        """'@' (SetClock): sends the six clock bytes as given (year - 2000, month, day, hour,
        minute, second on the controllers that this library serves)."""
        data = block("clock", clock, CLOCK_SIZE)
        with self._lock:
            check(native.SetClock(self._address_ref, data, self._flags_ref, self._live()))

    def clock(self) -> bytes:
        """'@' with six zero bytes (GetClock): returns the first six data bytes of the reply."""
        with self._lock:
            check(native.GetClock(self._address_ref, self._data, self._flags_ref, self._live()))
            return bytes(self._data[:CLOCK_SIZE])

    def clock_datetime(self) -> datetime.datetime:
        """clock() as a naive datetime in the controller's own time; ValueError when the six
        bytes are no date and time."""
        year, month, day, hour, minute, second = self.clock()
        return datetime.datetime(CLOCK_BASE_YEAR + year, month, day, hour, minute, second)

    def clear_buffer(self) -> None:
        """'D' (ClearControllerBuffer): sends no data; the controller empties its message buffer."""
        with self._lock:
            check(native.ClearControllerBuffer(self._address_ref, self._flags_ref, self._live()))

    def configure(self, config: Sequence[int]) -> None:
        """'F' (ConfigureController): sends the seven configuration bytes in order."""
        values = byte_values("configuration", config, CONFIG_SIZE)
        with self._lock:
            check(native.ConfigureController(
                self._address_ref, *values, self._flags_ref, self._live()))

    def configuration(self) -> bytes:
        """'R' (GetControllerConfig): sends no data; returns the reply's seven configuration
        bytes."""
        b, r = self._bytes, self._refs
        with self._lock:
            check(native.GetControllerConfig(
                self._address_ref, *r[:CONFIG_SIZE], self._flags_ref, self._live()))
            return bytes(value.value for value in b[:CONFIG_SIZE])
