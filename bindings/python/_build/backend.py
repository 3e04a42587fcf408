"""setuptools' build, run on a copy of the source tree.

setuptools writes build/ and *.egg-info beside the sources it builds; building a
copy in a temporary folder leaves a checkout exactly as it was after
`pip install`. Only the wheel and sdist hooks are offered, so pip asks for the
metadata through the wheel build too.
"""

from __future__ import annotations

import os
import shutil
import tempfile
from pathlib import Path
from typing import Any, Optional

from setuptools import build_meta

_SOURCES = ("pyproject.toml", "README.md", "MANIFEST.in", "_build", "talvex")
get_requires_for_build_wheel = build_meta.get_requires_for_build_wheel
get_requires_for_build_sdist = build_meta.get_requires_for_build_sdist


def _in_a_copy(hook: Any, directory: str, *arguments: Any) -> str:
    target = os.path.abspath(directory)
    here = Path.cwd()
    with tempfile.TemporaryDirectory(prefix="talvex-build-") as copy:
        for name in _SOURCES:
            source = here / name
            if source.is_dir():
                shutil.copytree(source, Path(copy) / name,
                                ignore=shutil.ignore_patterns("__pycache__"))
            else:
                shutil.copy2(source, copy)
        os.chdir(copy)
        try:
            return str(hook(target, *arguments))
        finally:
            os.chdir(here)


def build_wheel(wheel_directory: str, config_settings: Optional[dict[str, Any]] = None,
                metadata_directory: Optional[str] = None) -> str:
    return _in_a_copy(build_meta.build_wheel, wheel_directory, config_settings)


def build_sdist(sdist_directory: str,
                config_settings: Optional[dict[str, Any]] = None) -> str:
    return _in_a_copy(build_meta.build_sdist, sdist_directory, config_settings)
