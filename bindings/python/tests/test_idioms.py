"""What a Python user expects beside the calls: versions, help, datetime, logging, ports,
and text arguments checked as Python sees them."""

from __future__ import annotations

import datetime
import logging
import os
import pydoc
import re
import subprocess
import sys
from pathlib import Path
from typing import Callable

import pytest

import talvex
from conftest import Sim

REPOSITORY = Path(__file__).resolve().parents[3]
INSTALLED = str(Path(talvex.__file__).parent.parent)


def run_python(*arguments: str, library: str) -> subprocess.CompletedProcess[str]:
    environment = {"PATH": os.environ.get("PATH", ""), "PYTHONPATH": INSTALLED,
                   "TALVEX_LIBRARY": library, "PYTHONDONTWRITEBYTECODE": "1"}
    return subprocess.run([sys.executable, *arguments], capture_output=True, text=True,
                          env=environment)


def test_the_version_is_the_projects() -> None:
    assert talvex.__version__ == (REPOSITORY / "VERSION").read_text().strip()


def test_version_and_help_need_no_library() -> None:
    version = run_python("-m", "talvex", "--version", library="/nonexistent/libTalvex.so.1")
    assert version.returncode == 0, version.stderr
    lines = version.stdout.splitlines()
    assert lines[0] == f"talvex {talvex.__version__}"
    assert lines[1].startswith("library not loaded:") and "/nonexistent/libTalvex.so.1" in lines[1]
    helped = run_python("-c", "import pydoc, talvex; pydoc.render_doc(talvex.Controller)",
                        library="/nonexistent/libTalvex.so.1")
    assert helped.returncode == 0, helped.stderr


def test_version_names_the_loaded_library() -> None:
    version = run_python("-m", "talvex", "--version", library=os.environ["TALVEX_LIBRARY"])
    assert version.stdout.splitlines()[1] == "library {}.{}.{}".format(*talvex.library_version())


def test_the_serial_ports_are_listed_one_a_line() -> None:
    listed = run_python("-m", "talvex", "--list-serial-ports", library="/nonexistent/libTalvex.so.1")
    assert listed.returncode == 0, listed.stderr
    assert listed.stdout.splitlines() == talvex.list_serial_ports()


@pytest.mark.parametrize("arguments", [[], ["--no-such-option"]])
def test_a_bad_command_line_exits_with_64(arguments: list[str]) -> None:
    run = run_python("-m", "talvex", *arguments, library=os.environ["TALVEX_LIBRARY"])
    assert run.returncode == 64 and "usage:" in run.stderr


def test_the_first_call_without_a_library_names_every_place_tried() -> None:
    run = run_python("-c", "import talvex; talvex.library_version()",
                     library="/nonexistent/libTalvex.so.1")
    assert "LibraryNotFoundError" in run.stderr and "/nonexistent/libTalvex.so.1" in run.stderr


def test_a_library_without_the_exports_is_named_as_too_old() -> None:
    run = run_python("-c", "import talvex; talvex.library_version()", library="libc.so.6")
    assert "LibraryNotFoundError: libc.so.6 has no OpenComPort" in run.stderr


def test_help_shows_the_record_fields_with_their_types() -> None:
    text = pydoc.render_doc(talvex.records, renderer=pydoc.plaintext)
    assert "ForwardRef" not in text
    assert "TagMessage(head: bytes, flag: int, data: bytes)" in text


TEXT_REFUSALS: list[tuple[Callable[[], object], type[Exception], str]] = [
    (lambda: talvex.open_net("127.0.0.1\0x", 4001), talvex.InvalidArgumentError, "NUL"),
    (lambda: talvex.open_net("127.0.0.\u00fc", 4001), talvex.InvalidArgumentError, "ASCII"),
    (lambda: talvex.open_serial("/dev/pts/0\0junk"), talvex.InvalidArgumentError, "NUL"),
    (lambda: talvex.open_serial("/dev/\ud800"), talvex.InvalidArgumentError,
     "file name"),
    (lambda: talvex.open_net("127.0.0.1", True), TypeError, "bool"),
    (lambda: talvex.open_net(b"127.0.0.1", 4001), TypeError, "bytes"),
    (lambda: talvex.open_serial(True), TypeError, "bool"),
    (lambda: talvex.set_trace(5), TypeError, "int"),  # type: ignore[arg-type]
    (lambda: talvex.set_trace(lambda data: None), TypeError, "handle, event, data"),  # type: ignore[arg-type]
]


@pytest.mark.parametrize("call,error,said", TEXT_REFUSALS)
def test_arguments_python_cannot_hand_over_as_given_are_refused(
    call: Callable[[], object], error: type[Exception], said: str
) -> None:
    with pytest.raises(error, match=said):
        call()


def test_the_clock_as_a_datetime(net: talvex.Controller) -> None:
    net.set_clock(bytes([30, 1, 31, 8, 0, 0]))
    elapsed = net.clock_datetime() - datetime.datetime(2030, 1, 31, 8, 0, 0)
    assert datetime.timedelta(0) <= elapsed < datetime.timedelta(minutes=1)


def test_the_trace_goes_to_logging(net: talvex.Controller, caplog: pytest.LogCaptureFixture) -> None:
    caplog.set_level(logging.DEBUG, logger="talvex")
    talvex.trace_to_logging()
    try:
        net.info()
    finally:
        talvex.set_trace(None)
    sent = [r.getMessage() for r in caplog.records if " sent " in r.getMessage()]
    assert sent and re.fullmatch(f"handle {net.handle} sent 05 01 47( [0-9A-F]{{2}})+", sent[0])
    assert all(r.levelno == logging.DEBUG for r in caplog.records)


def test_serial_ports_are_the_stable_names(tmp_path: Path, sim: Sim,
                                           monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.setattr(talvex.ports, "BY_ID", tmp_path / "missing")
    assert talvex.list_serial_ports() == []
    names = ["usb-FTDI_Portal_B-if00-port0", "usb-FTDI_Portal_A-if00-port0"]
    for name in names:
        (tmp_path / name).symlink_to(sim.ptys[0])
    monkeypatch.setattr(talvex.ports, "BY_ID", tmp_path)
    ports = talvex.list_serial_ports()
    assert ports == [str(tmp_path / name) for name in sorted(names)]
    with talvex.open_serial(ports[0]) as controller:
        assert controller.info() == talvex.ControllerInfo(1, 4, 2)
