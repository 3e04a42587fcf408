"""Every Controller method once against talvex-sim, over TCP and over a pty."""

from __future__ import annotations

import itertools
from typing import Callable

import pytest

import talvex
from conftest import Sim, start_sim

ROUND_TRIPS = [
    ("configure", "configuration", [1, 2, 3, 4, 5, 6, 7], bytes([1, 2, 3, 4, 5, 6, 7])),
    ("set_work_parameters", "work_parameters", b"\x09\x08\x07\x06", b"\x09\x08\x07\x06"),
    ("set_eas_work_style", "eas_work_style", b"\x02\x01", b"\x02\x01"),
    ("set_clock", "clock", bytes([30, 1, 31, 8, 0, 0]), None),
]


@pytest.mark.parametrize("setter,getter,value,expected", ROUND_TRIPS)
def test_settings_come_back_as_they_were_sent(
    net: talvex.Controller, setter: str, getter: str, value: object, expected: bytes | None
) -> None:
    getattr(net, setter)(value)
    got = getattr(net, getter)()
    if expected is None:
        assert got[:5] == bytes(value)[:5]  # type: ignore[call-overload]
    else:
        assert got == expected


def test_identity_mode_and_infrared_direction(serial: talvex.Controller) -> None:
    assert serial.info() == talvex.ControllerInfo(1, 4, 2)
    assert serial.switch_mode(0) == 0
    assert serial.set_ir_direction(1) == 1
    assert serial.set_ir_direction(0) == 0
    assert serial.reader_connected() is True
    assert serial.status_flags == 0


def test_the_address_follows_the_replies(net: talvex.Controller) -> None:
    assert net.address == 1
    net.set_address(7, 0)
    assert net.address == 7
    net.set_address(1, 0)
    assert net.address == 1
    net.address = 9  # the controller answers any address, from its own
    assert net.info() == talvex.ControllerInfo(1, 4, 2) and net.address == 1


def test_read_parameters_with_a_bit_string(net: talvex.Controller) -> None:
    net.set_read_parameters([1, 2, 3, 4, 5], b"\x12\x34", 9, b"\xaa\x80")
    assert net.read_parameters() == talvex.ReadParameters(
        b"\x01\x02\x03\x04\x05", b"\x12\x34", 9, b"\xaa\x80")


def test_alarm_rules(net: talvex.Controller) -> None:
    rule1, rule2 = bytes(range(62)), bytes(range(100, 162))
    net.set_eas_alarm_rules(3, rule1, rule2)
    assert net.eas_alarm_rules() == talvex.AlarmRules(3, rule1, rule2)


def test_messages_statistics_and_the_buffer(sim: Sim) -> None:
    with talvex.open_net(*sim.tcp[0]) as controller:
        tag = controller.tag_message()
        channel = controller.channel_message()
        assert tag is not None and channel is not None
        assert channel.data[:6] == tag.head and channel.data[6] == tag.flag
        assert len(tag.data) == (12 if tag.flag else 0)
        controller.acknowledge()
        eas = controller.eas_message()
        assert eas is not None and len(eas.data) == 10
        assert controller.statistics().stat1.value16 > 0
        controller.clear_statistics()
        assert controller.statistics() == talvex.Statistics(*[talvex.StatCounter(0, 0)] * 3)
        controller.clear_buffer()
        assert controller.tag_message() is None
        assert controller.channel_message() is None and controller.status_code == 1
        assert controller.eas_message() is None and controller.status_code == 1


OUTPUTS: list[Callable[[talvex.Controller], None]] = [
    lambda c: c.set_document(0x1234, b"order 42"),
    lambda c: c.set_document(0xFFFF, bytes(181)),
    lambda c: c.set_document(0x0001, b""),
    lambda c: c.set_read_parameters([1, 2, 3, 4, 5], b"\x12\x34", 0, b""),
    lambda c: c.set_read_count(65535),
    lambda c: c.voice_notify(3),
    lambda c: c.relay(1),
    lambda c: c.buzzer_and_leds([1, 0, 2, 0, 3, 0]),
    lambda c: c.set_inventory_status(1),
    lambda c: c.enable_inventory(1),
]


@pytest.mark.parametrize("call", OUTPUTS)
def test_outputs_are_accepted(
    net: talvex.Controller, call: Callable[[talvex.Controller], None]
) -> None:
    call(net)
    assert net.status_flags == 0


def test_active_mode_sends_messages_unasked() -> None:
    busy = start_sim("--tcp", "127.0.0.9:0", "--interval", "20")
    try:
        with talvex.open_net(*busy.tcp[0]) as controller:
            controller.switch_mode(1)
            data = controller.active_data()
            assert data[2:3] in (b"C", b"L") and data[0] <= len(data)
            controller.switch_mode(0)
    finally:
        busy.stop()


def test_serial_active_data_with_nothing_waiting(serial: talvex.Controller) -> None:
    with pytest.raises(talvex.NoDataError):
        serial.active_data()


def test_watch_acknowledges_each_message_so_the_next_one_comes() -> None:
    passes = start_sim("--tcp", "127.0.0.8:0", "--backlog", "6", "--interval", "0")
    try:
        with talvex.open_net(*passes.tcp[0]) as controller:
            events = list(itertools.islice(controller.watch(interval=0.01), 6))
    finally:
        passes.stop()
    tags = [event for event in events if isinstance(event, talvex.TagMessage)]
    assert len(events) == 6 and tags
    assert all(isinstance(event, (talvex.TagMessage, talvex.EasMessage)) for event in events)
    # Unacknowledged, 'C' would report the same message again and again.
    assert len({tag.head for tag in tags}) == len(tags)


def test_close_twice_and_calls_after_close(sim: Sim) -> None:
    controller = talvex.open_net(*sim.tcp[0])
    controller.close()
    controller.close()
    assert controller.closed
    with pytest.raises(talvex.InvalidHandleError):
        controller.info()
    with pytest.raises(talvex.InvalidHandleError):
        controller.handle


def test_a_second_link_to_the_same_host_text_closes_the_first(sim: Sim) -> None:
    first = talvex.open_net(*sim.tcp[0])
    with talvex.open_net(*sim.tcp[0]) as second:
        assert first.closed and not second.closed
        assert second.info() == talvex.ControllerInfo(1, 4, 2)


def test_close_all_serial_leaves_network_links_open(sim: Sim, net: talvex.Controller) -> None:
    serial = talvex.open_serial(sim.ptys[0])
    talvex.close_all_serial()
    assert serial.closed
    with pytest.raises(talvex.InvalidHandleError):
        serial.info()
    assert net.info() == talvex.ControllerInfo(1, 4, 2)


def test_com_port_numbers_open_the_serial_devices_by_number() -> None:
    with pytest.raises(talvex.CommError):
        talvex.open_serial(255)
    for outside in (0, 256):
        with pytest.raises(talvex.InvalidArgumentError):
            talvex.open_serial(outside)


def test_auto_open_without_any_controller_fails() -> None:
    with pytest.raises(talvex.CommError):
        talvex.auto_open()
