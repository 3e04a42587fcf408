"""What a controller learns of its link: replacement by address and port, garbage
collection, fork."""

from __future__ import annotations

import gc
import os
import select
import threading
import warnings
from typing import Iterator

import pytest

import talvex
from conftest import Sim, start_sim

IDENTITY = talvex.ControllerInfo(1, 4, 2)
REPLACED = "closed: replaced by a link to the same address (55, ERR_INVALID_HANDLE)"


@pytest.fixture(scope="module")
def device_server() -> Iterator[Sim]:
    """Two controllers on one address, one TCP port each, as a serial device server has."""
    sim = start_sim("--tcp", "127.0.0.6:0", "--tcp", "127.0.0.6:0")
    yield sim
    sim.stop()


def test_links_to_two_ports_of_one_address_stay_open_side_by_side(device_server: Sim) -> None:
    with talvex.open_net(*device_server.tcp[0]) as first, \
            talvex.open_net(*device_server.tcp[1]) as second:
        assert first.endpoint and first.handle != second.handle
        assert first.info() == second.info() == IDENTITY


@pytest.mark.parametrize("endpoint,other_port", [(True, False), (False, False), (False, True)])
def test_a_replaced_controller_says_so(device_server: Sim, endpoint: bool,
                                       other_port: bool) -> None:
    host, port = device_server.tcp[0]
    first = talvex.open_net(host, port, endpoint=endpoint)
    with talvex.open_net(host, device_server.tcp[int(other_port)][1], endpoint=endpoint) as second:
        assert first.closed and second.info() == IDENTITY
        with pytest.raises(talvex.InvalidHandleError) as caught:
            first.info()
        assert str(caught.value) == REPLACED
    first.close()


def test_a_dropped_controller_closes_its_link_with_a_resource_warning(sim: Sim) -> None:
    # More opens than the library has slots: each dropped controller must free its own.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", ResourceWarning)
        for _ in range(300):
            talvex.open_net(*sim.tcp[0], endpoint=False)
            talvex.open_serial(sim.ptys[0])
            gc.collect()
    assert sum(issubclass(w.category, ResourceWarning) for w in caught) == 600
    assert "unclosed <talvex.Controller" in str(caught[0].message)


@pytest.fixture(scope="module")
def slow() -> Iterator[Sim]:
    sim = start_sim("--tcp", "127.0.0.9:0", "--delay", "200", "--fault-on", "G")
    yield sim
    sim.stop()


def test_a_child_forked_during_a_call_can_call_and_open(sim: Sim, slow: Sim) -> None:
    busy = talvex.open_net(*slow.tcp[0])
    sent = threading.Event()
    stop = threading.Event()
    talvex.set_trace(lambda handle, event, data: sent.set())

    def keep_calling() -> None:
        while not stop.is_set():
            busy.info()

    caller = threading.Thread(target=keep_calling)
    caller.start()
    reading, writing = os.pipe()
    try:
        assert sent.wait(30), "no frame went out"
        child = os.fork()
        if child == 0:
            os.close(reading)
            os.write(writing, _in_the_child(busy, sim).encode())
            os._exit(0)
        os.close(writing)
        ready, _, _ = select.select([reading], [], [], 30)
        report = os.read(reading, 1000).decode() if ready else "the child hung"
        os.waitpid(child, 0) if ready else os.kill(child, 9)
    finally:
        stop.set()
        caller.join()
        talvex.set_trace(None)
        busy.close()
        os.close(reading)
    assert report == "closed: links do not survive a fork; opened: ControllerInfo(info1=1, info2=4, info3=2)"


def _in_the_child(busy: talvex.Controller, sim: Sim) -> str:
    talvex.set_trace(None)
    try:
        busy.info()
        inherited = "the inherited link answered"
    except talvex.InvalidHandleError as error:
        inherited = error.detail
    with talvex.open_net(*sim.tcp[0]) as fresh:
        return f"{inherited}; opened: {fresh.info()}"


@pytest.mark.parametrize("endpoint", [True, False])
def test_an_empty_host_text_replaces_no_serial_link(sim: Sim, endpoint: bool) -> None:
    with talvex.open_serial(sim.ptys[0]) as serial:
        with pytest.raises(talvex.CommError, match="not a dotted IPv4 address"):
            talvex.open_net("", sim.tcp[0][1], endpoint=endpoint)
        assert serial.info() == IDENTITY
