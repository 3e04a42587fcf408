#!/usr/bin/env bash
# Builds everything (the benchmarks too, so that they keep building) and runs
# every test suite: the Linux library, its tools, then the Windows DLL under
# Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh cmake ninja-build g++ gcc libgtest-dev libgmock-dev pkg-config \
    binutils libcli11-dev nlohmann-json3-dev libbenchmark-dev
cmake --preset linux
cmake --build --preset linux
ctest --preset linux -j "$(nproc)"
scripts/test-hardening.sh
scripts/test-windows.sh
