"""Where the package finds the native library: $TALVEX_LIBRARY, beside the package, the loader."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

import talvex

WHICH = "import talvex.native as n; print(n.library._name)"
INSTALLED = str(Path(talvex.__file__).parent.parent)


def run_python(env: dict[str, str], cwd: Path) -> subprocess.CompletedProcess[str]:
    return subprocess.run([sys.executable, "-c", WHICH], capture_output=True, text=True,
                          env={"PATH": os.environ.get("PATH", ""), **env}, cwd=cwd)


def test_a_missing_library_says_what_was_tried(tmp_path: Path) -> None:
    probe = run_python({"TALVEX_LIBRARY": "/nonexistent/libTalvex.so.1", "PYTHONPATH": INSTALLED},
                       tmp_path)
    assert probe.returncode != 0
    assert "LibraryNotFoundError" in probe.stderr and "/nonexistent/libTalvex.so.1" in probe.stderr


def test_a_copy_beside_the_package_is_found(tmp_path: Path) -> None:
    package = tmp_path / "talvex"
    shutil.copytree(Path(talvex.__file__).parent, package)
    shutil.copy(os.environ["TALVEX_LIBRARY"], package / "libTalvex.so.1")
    probe = run_python({}, tmp_path)
    assert probe.returncode == 0, probe.stderr
    assert probe.stdout.strip() == str(package / "libTalvex.so.1")


def test_the_system_loader_is_asked_last(tmp_path: Path) -> None:
    library = Path(os.environ["TALVEX_LIBRARY"]).resolve()
    probe = run_python({"LD_LIBRARY_PATH": str(library.parent), "PYTHONPATH": INSTALLED}, tmp_path)
    assert probe.returncode == 0, probe.stderr
    assert probe.stdout.strip() == "libTalvex.so.1"
