"""Read and work parameters, EAS work style and alarm rules, document, prompts and outputs."""

from __future__ import annotations

import ctypes
from typing import Sequence

from . import native
from ._base import ControllerBase
from ._values import block, byte, byte_values, number, prefix
from .errors import check
from .records import AlarmRules, ReadParameters

READ_PARAMS = 5
WORK_PARAMS = 4
PAIR_SIZE = 2
STYLE_SIZE = 2
BUZZER_AND_LEDS = 6


def bit_bytes(bit_length: int) -> int:
    """The number of bytes that hold a bit string of `bit_length` bits."""
    return (bit_length + 7) // 8


class Settings(ControllerBase):
    """The reader, alarm and output commands."""

    def set_read_parameters(
        self, params: Sequence[int], pair: bytes, bit_length: int, bits: bytes
    ) -> None:
        """'q' (SetReadParameter): sends the five parameter bytes, the byte pair, the bit length
        and the ceil(bit_length / 8) bytes of the bit string."""
        values = byte_values("params", params, READ_PARAMS)
        pair_block = block("pair", pair, PAIR_SIZE)
        length = byte("bit_length", bit_length)
        bit_block = block("bits", bits, bit_bytes(length))
        with self._lock:
            check(native.SetReadParameter(
                self._address_ref, *values, pair_block, length, bit_block, self._flags_ref,
                self._live()))

    def read_parameters(self) -> ReadParameters:
        """'i' (GetReadParameter): sends no data; returns the reply's five parameter bytes, byte
        pair, bit length and the ceil(bit length / 8) bytes of its bit string."""
        b, r = self._bytes, self._refs
        pair = (ctypes.c_ubyte * PAIR_SIZE)()
        with self._lock:
            check(native.GetReadParameter(
                self._address_ref, *r[:READ_PARAMS], pair, r[READ_PARAMS], self._data,
                self._flags_ref, self._live()))
            length = b[READ_PARAMS].value
            return ReadParameters(
                bytes(value.value for value in b[:READ_PARAMS]), bytes(pair), length,
                bytes(self._data[: bit_bytes(length)]))

    def set_work_parameters(self, params: Sequence[int]) -> None:
        """'j' (SetWorkParameter): sends the four work parameter bytes."""
        values = byte_values("params", params, WORK_PARAMS)
        with self._lock:
            check(native.SetWorkParameter(
                self._address_ref, *values, self._flags_ref, self._live()))

    def work_parameters(self) -> bytes:
        """'k' (GetWorkParameter): sends no data; returns the reply's four work parameter bytes."""
        b, r = self._bytes, self._refs
        with self._lock:
            check(native.GetWorkParameter(
                self._address_ref, *r[:WORK_PARAMS], self._flags_ref, self._live()))
            return bytes(value.value for value in b[:WORK_PARAMS])

    def set_eas_work_style(self, style: bytes) -> None:
        """'s' (SetEASWorkStyle): sends the two work style bytes in order."""
        data = block("style", style, STYLE_SIZE)
        with self._lock:
            check(native.SetEASWorkStyle(self._address_ref, data, self._flags_ref, self._live()))

    def eas_work_style(self) -> bytes:
        """'g' (GetEASWorkStyle): sends no data; returns the reply's two work style bytes."""
        with self._lock:
            check(native.GetEASWorkStyle(
                self._address_ref, self._data, self._flags_ref, self._live()))
            return bytes(self._data[:STYLE_SIZE])

    def set_eas_alarm_rules(self, param: int, rule1: bytes, rule2: bytes) -> None:
        """'f' (SetEASAlarmRules): sends the parameter byte and the two 62-byte rule records."""
        value = byte("param", param)
        first = block("rule1", rule1, native.TALVEX_ALARM_RULE_SIZE)
        second = block("rule2", rule2, native.TALVEX_ALARM_RULE_SIZE)
        with self._lock:
            check(native.SetEASAlarmRules(
                self._address_ref, value, first, second, self._flags_ref, self._live()))

    def eas_alarm_rules(self) -> AlarmRules:
        """'r' (GetEASAlarmRules): sends no data; returns the reply's parameter byte and its two
        62-byte rule records."""
        size = native.TALVEX_ALARM_RULE_SIZE
        first, second = (ctypes.c_ubyte * size)(), (ctypes.c_ubyte * size)()
        with self._lock:
            check(native.GetEASAlarmRules(
                self._address_ref, self._refs[0], first, second, self._flags_ref, self._live()))
            return AlarmRules(self._bytes[0].value, bytes(first), bytes(second))

    def set_document(self, document_number: int, document: bytes) -> None:
        """'d' (SetDocAndNum): sends the 16-bit document number, low byte first, then the
        document's bytes (at most 181)."""
        value = number("document_number", document_number, 0xFFFF)
        data = prefix("document", document, 0, native.TALVEX_MAX_DOC_LEN)
        with self._lock:
            self._number.value = value
            check(native.SetDocAndNum(
                self._address_ref, self._number_ref, len(document), data, self._flags_ref,
                self._live()))

    def set_read_count(self, count: int) -> None:
        """'n' (SetReadedNum): sends the 16-bit read count, low byte first."""
        value = number("count", count, 0xFFFF)
        with self._lock:
            self._number.value = value
            check(native.SetReadedNum(
                self._address_ref, self._number_ref, self._flags_ref, self._live()))

    def voice_notify(self, prompt: int) -> None:
        """'W' (SetVoiceNotify): sends one voice prompt byte."""
        value = byte("prompt", prompt)
        with self._lock:
            check(native.SetVoiceNotify(self._address_ref, value, self._flags_ref, self._live()))

    def relay(self, value: int) -> None:
        """'O' (SetRelay): sends one relay byte."""
        checked = byte("value", value)
        with self._lock:
            check(native.SetRelay(self._address_ref, checked, self._flags_ref, self._live()))

    def buzzer_and_leds(self, controls: Sequence[int]) -> None:
        """'B' (BuzzerAndLEDControl): sends the six buzzer and LED control bytes in order."""
        values = byte_values("controls", controls, BUZZER_AND_LEDS)
        with self._lock:
            check(native.BuzzerAndLEDControl(
                self._address_ref, *values, self._flags_ref, self._live()))

    def set_inventory_status(self, status: int) -> None:
        """'r' with one byte (SetInventoryStatus): sends the inventory status byte."""
        value = byte("status", status)
        with self._lock:
            check(native.SetInventoryStatus(
                self._address_ref, value, self._flags_ref, self._live()))

    def enable_inventory(self, enable: int) -> None:
        """'r' with one byte (EnableInventoty): sends the same request as set_inventory_status."""
        value = byte("enable", enable)
        with self._lock:
            check(native.EnableInventoty(self._address_ref, value, self._flags_ref, self._live()))
