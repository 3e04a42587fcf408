"""Every exception class, raised by a real failure, carrying the library's error detail."""

from __future__ import annotations

import ctypes
import errno
from typing import Iterator

import pytest

import talvex
from talvex import native
from conftest import Sim, start_sim


@pytest.fixture(scope="module")
def faulty() -> Iterator[dict[str, Sim]]:
    sims = {
        "crc": start_sim("--tcp", "127.0.0.2:0", "--corrupt-crc", "--fault-on", "R"),
        "status": start_sim("--tcp", "127.0.0.3:0", "--status", "R=0x03"),
        "drop": start_sim("--tcp", "127.0.0.7:0", "--drop", "--fault-on", "R"),
    }
    yield sims
    for sim in sims.values():
        sim.stop()


def assert_detail_is_this_threads(error: talvex.TalvexError) -> None:
    text = ctypes.create_string_buffer(256)
    assert native.GetLastErrorDetail(text, 256) == error.os_error
    assert text.value.decode() == error.detail


def test_comm_error_from_a_refused_connection(sim: Sim) -> None:
    with pytest.raises(talvex.CommError) as caught:
        talvex.open_net("127.0.0.1", sim.tcp[0][1] ^ 1)
    assert (caught.value.code, caught.value.name) == (48, "ERR_COMM")
    assert_detail_is_this_threads(caught.value)
    # A communication error is an OSError too, as a serial or socket library's would be.
    assert isinstance(caught.value, OSError) and not isinstance(caught.value, TimeoutError)
    assert caught.value.errno == errno.ECONNREFUSED == caught.value.os_error
    assert str(caught.value) == f"{caught.value.detail} (48, ERR_COMM)"


def test_a_reply_that_never_came_is_a_timeout(faulty: dict[str, Sim]) -> None:
    with talvex.open_net(*faulty["drop"].tcp[0]) as controller:
        with pytest.raises(TimeoutError) as caught:
            controller.configuration()
        assert controller.info() == talvex.ControllerInfo(1, 4, 2)
    assert isinstance(caught.value, talvex.CommTimeoutError)
    assert caught.value.code == 48 and caught.value.errno is None
    assert "within" in caught.value.detail


def test_crc_error(faulty: dict[str, Sim]) -> None:
    with talvex.open_net(*faulty["crc"].tcp[0]) as controller:
        with pytest.raises(talvex.CrcError) as caught:
            controller.configuration()
        # Before the close, which starts a new call and so a new record.
        assert_detail_is_this_threads(caught.value)
    assert (caught.value.code, caught.value.name) == (49, "ERR_CRC")
    assert caught.value.detail == "the reply's CRC does not check (12 bytes)"


def test_controller_status_error(faulty: dict[str, Sim]) -> None:
    with talvex.open_net(*faulty["status"].tcp[0]) as controller:
        with pytest.raises(talvex.ControllerStatusError) as caught:
            controller.configuration()
        assert controller.info() == talvex.ControllerInfo(1, 4, 2)
    assert (caught.value.code, caught.value.status) == (3, 3)


def test_invalid_handle_error_from_the_library() -> None:
    with pytest.raises(talvex.InvalidHandleError) as caught:
        talvex.errors.check(native.CloseSpecComPort(0))
    assert caught.value.code == 55


def test_no_data_error(serial: talvex.Controller) -> None:
    with pytest.raises(talvex.NoDataError) as caught:
        serial.active_data()
    assert (caught.value.code, caught.value.name) == (238, "ERR_NO_DATA")


def test_invalid_argument_error_from_the_library_is_a_value_error(net: talvex.Controller) -> None:
    length = native.TALVEX_MAX_DOC_LEN + 1
    document = (ctypes.c_ubyte * length)()
    result = native.SetDocAndNum(ctypes.byref(ctypes.c_ubyte(1)), ctypes.byref(ctypes.c_ushort(1)),
                                 length, document, ctypes.byref(ctypes.c_ubyte()), net.handle)
    with pytest.raises(ValueError) as caught:
        talvex.errors.check(result)
    assert isinstance(caught.value, talvex.InvalidArgumentError) and caught.value.code == 255


REFUSED = [
    (lambda c: c.relay(256), talvex.InvalidArgumentError),
    (lambda c: c.relay(-1), talvex.InvalidArgumentError),
    (lambda c: c.configure([1, 2, 3]), talvex.InvalidArgumentError),
    (lambda c: c.set_clock(b"\x01" * 5), talvex.InvalidArgumentError),
    (lambda c: c.set_document(1, bytes(182)), talvex.InvalidArgumentError),
    (lambda c: c.set_document(65536, b""), talvex.InvalidArgumentError),
    (lambda c: c.set_read_parameters([0] * 5, b"\0\0", 9, b"\0"), talvex.InvalidArgumentError),
    (lambda c: c.set_eas_alarm_rules(0, bytes(62), bytes(61)), talvex.InvalidArgumentError),
    (lambda c: c.relay("1"), TypeError),
    (lambda c: c.relay(True), TypeError),
    (lambda c: c.set_clock([1, 2, 3, 4, 5, 6]), TypeError),
]


@pytest.mark.parametrize("call,error", REFUSED)
def test_values_the_frame_cannot_carry_are_refused_before_sending(
    net: talvex.Controller, call: object, error: type[Exception]
) -> None:
    with pytest.raises(error):
        call(net)  # type: ignore[operator]
    assert net.info() == talvex.ControllerInfo(1, 4, 2)


def test_argument_count_errors_say_what_takes_how_many(net: talvex.Controller) -> None:
    with pytest.raises(talvex.InvalidArgumentError) as caught:
        net.configure([1, 2, 3, 4, 5, 6])
    assert str(caught.value) == "configuration takes 7 bytes, got 6 (255, ERR_INVALID_ARGUMENT)"


@pytest.mark.parametrize("code,name", [
    (0, "RESULT_OK"), (1, "CONTROLLER_STATUS"), (15, "CONTROLLER_STATUS"), (48, "ERR_COMM"),
    (49, "ERR_CRC"), (55, "ERR_INVALID_HANDLE"), (238, "ERR_NO_DATA"),
    (255, "ERR_INVALID_ARGUMENT")])
def test_the_library_names_each_result_as_the_binding_does(code: int, name: str) -> None:
    assert talvex.result_name(code) == name
    assert talvex.result_text(code).startswith(f"{name}: ")


def test_an_unknown_result_has_the_librarys_text() -> None:
    assert talvex.result_text(200) == "unknown result 200"
    assert str(talvex.errors.error_for(200)) == "unknown result 200 (200, UNKNOWN_RESULT)"


def test_an_error_without_detail_gives_the_meaning_of_its_code() -> None:
    meaning = talvex.result_text(55).split(": ", 1)[1]
    assert str(talvex.errors.error_for(55)) == f"{meaning} (55, ERR_INVALID_HANDLE)"


def test_every_code_maps_to_its_class() -> None:
    codes = (0, 1, 15, 48, 49, 55, 238, 255)
    classes = {code: type(talvex.errors.error_for(code)) for code in codes}
    assert classes == {
        0: talvex.TalvexError, 1: talvex.ControllerStatusError, 15: talvex.ControllerStatusError,
        48: talvex.CommError, 49: talvex.CrcError, 55: talvex.InvalidHandleError,
        238: talvex.NoDataError, 255: talvex.InvalidArgumentError}
