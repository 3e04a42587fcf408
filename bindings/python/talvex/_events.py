"""Channel, tag and EAS messages, their acknowledgement, statistics and active data."""

from __future__ import annotations

import ctypes
import time
from typing import Callable, Iterator, Optional, Union

from . import native
from ._base import ControllerBase
from .errors import check
from .records import ChannelMessage, EasMessage, StatCounter, Statistics, TagMessage

# GetTagMessage writes the data length (at most 243) only for a reply with status 0,
# so a length still at this mark after the call means the controller had no message.
_UNWRITTEN_LENGTH = 0xFF


class Events(ControllerBase):
    """The records and events commands."""

    def channel_message(self) -> Optional[ChannelMessage]:
        """'C' (GetChannelMessage): sends no data; returns the reply's data field, or None when
        the reply's status code is not 0 (no message waiting; the code is in status_code)."""
        data = self._message_data(native.GetChannelMessage)
        return None if data is None else ChannelMessage(data)

    def eas_message(self) -> Optional[EasMessage]:
        """'L' (GetEASMessage): sends no data; returns the reply's data field, or None when the
        reply's status code is not 0 (no message waiting; the code is in status_code)."""
        data = self._message_data(native.GetEASMessage)
        return None if data is None else EasMessage(data)

    def _message_data(self, fetch: Callable[..., int]) -> Optional[bytes]:
        b, r = self._bytes, self._refs
        with self._lock:
            check(fetch(self._address_ref, self._data, r[0], r[1], self._flags_ref, self._live()))
            self._status_code = b[1].value
            return None if self._status_code else bytes(self._data[: b[0].value])

    def tag_message(self) -> Optional[TagMessage]:
        """'C' (GetTagMessage): sends no data; returns the 6-byte head, the flag byte and the tag
        data of the reply, or None when its status is not 0 (no message waiting)."""
        b, r = self._bytes, self._refs
        head = (ctypes.c_ubyte * native.TALVEX_TAG_HEAD_SIZE)()
        with self._lock:
            b[1].value = _UNWRITTEN_LENGTH
            check(native.GetTagMessage(
                self._address_ref, head, r[0], self._data, r[1], self._flags_ref, self._live()))
            length = b[1].value
            if length == _UNWRITTEN_LENGTH:
                return None
            return TagMessage(bytes(head), b[0].value, bytes(self._data[:length]))

    def acknowledge(self) -> None:
        """'A' (Acknowledge): sends no data and reads no reply; the controller drops the message
        that the latest 'C' or 'L' reported."""
        with self._lock:
            check(native.Acknowledge(self._address_ref, self._live()))

    def statistics(self) -> Statistics:
        """'t' (StatisticalMsg): sends no data; returns the reply's three records, each a 16-bit
        counter (low byte first on the wire) and an 8-bit one."""
        records = (native.StatRecord * 3)()
        with self._lock:
            check(native.StatisticalMsg(
                self._address_ref, ctypes.byref(records[0]), ctypes.byref(records[1]),
                ctypes.byref(records[2]), self._flags_ref, self._live()))
        return Statistics(*(StatCounter(record.Value16, record.Value8) for record in records))

    def clear_statistics(self) -> None:
        """'u' (ClearStatisticalMsg): sends no data; the controller clears its statistics."""
        with self._lock:
            check(native.ClearStatisticalMsg(self._address_ref, self._flags_ref, self._live()))

    def active_data(self) -> bytes:
        """Sends nothing (GetActiveData): returns the raw bytes waiting on the link, on a network
        link those arriving within 1 s. Raises NoDataError (serial: nothing waiting; network:
        connection closed) or CommError (network: nothing within 1 s)."""
        serial, net = native.TALVEX_ACTIVE_DATA_SERIAL_SIZE, native.TALVEX_ACTIVE_DATA_NET_SIZE
        buffer = (ctypes.c_ubyte * (serial if self._serial else net))()
        with self._lock:
            check(native.GetActiveData(buffer, self._count_ref, self._live()))
            return bytes(buffer[: self._count.value])

    def watch(self, interval: float = 0.1) -> Iterator[Union[TagMessage, EasMessage]]:
        """Yields every tag and EAS message as it comes, each acknowledged ('A') once read.

        Polls 'C' then 'L', and sleeps `interval` seconds whenever neither had a message.
        """
        while True:
            tag = self.tag_message()
            if tag is not None:
                self.acknowledge()
                yield tag
            eas = self.eas_message()
            if eas is not None:
                self.acknowledge()
                yield eas
            if tag is None and eas is None:
                time.sleep(interval)
