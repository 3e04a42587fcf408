"""Fixtures: talvex-sim processes on loopback TCP and on ptys, stopped by their PID."""

from __future__ import annotations

import os
import subprocess
import threading
from dataclasses import dataclass, field
from typing import Iterator

import pytest

import talvex

SIM_VARIABLE = "TALVEX_SIM"
READY_SECONDS = 10.0


@dataclass
class Sim:
    """A running talvex-sim and the controllers that it announced."""

    process: subprocess.Popen[str]
    tcp: list[tuple[str, int]] = field(default_factory=list)
    ptys: list[str] = field(default_factory=list)

    def stop(self) -> None:
        self.process.terminate()
        self.process.wait(timeout=READY_SECONDS)
        errors = self.process.stderr.read() if self.process.stderr else ""
        assert self.process.returncode == 0, errors


def start_sim(*args: str) -> Sim:
    """Starts talvex-sim with `args` and waits for its "ready" line."""
    path = os.environ.get(SIM_VARIABLE)
    if not path:
        pytest.fail(f"set {SIM_VARIABLE} to the talvex-sim executable")
    process = subprocess.Popen(
        [path, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    assert process.stdout is not None
    sim = Sim(process)
    # A simulator that never gets ready is killed, which ends the read loop below.
    deadline = threading.Timer(READY_SECONDS, process.kill)
    deadline.start()
    try:
        for line in process.stdout:
            words = line.split()
            if words == ["ready"]:
                return sim
            if words[:3] == ["listening", words[1], "tcp"]:
                sim.tcp.append((words[3], int(words[4])))
            elif words[:1] == ["listening"]:
                sim.ptys.append(words[3])
    finally:
        deadline.cancel()
    process.kill()
    process.wait()
    pytest.fail(f"talvex-sim did not get ready: {process.stderr.read() if process.stderr else ''}")


@pytest.fixture(scope="session")
def sim() -> Iterator[Sim]:
    """One controller on TCP and one on a pty, with messages waiting and no new traffic."""
    running = start_sim("--tcp", "127.0.0.1:0", "--pty", "--backlog", "40", "--interval", "0")
    yield running
    running.stop()


@pytest.fixture
def net(sim: Sim) -> Iterator[talvex.Controller]:
    with talvex.open_net(*sim.tcp[0]) as controller:
        yield controller


@pytest.fixture
def serial(sim: Sim) -> Iterator[talvex.Controller]:
    with talvex.open_serial(sim.ptys[0]) as controller:
        yield controller
