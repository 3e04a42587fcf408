#!/usr/bin/env bash
# Builds everything (the benchmarks too, so that they keep building) and runs
# every test suite: the Linux library, its tools, the manual and examples,
# then the Windows DLL under Wine; last it builds and checks the release packages.
# every test suite: the Linux library, its tools, the Python, C# and Pascal
# bindings, then the Windows DLL under Wine; last it builds and checks the
# release packages.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh cmake ninja-build g++ gcc libgtest-dev libgmock-dev pkg-config \
    binutils libcli11-dev nlohmann-json3-dev libbenchmark-dev
cmake --preset linux
cmake --build --preset linux
ctest --preset linux -j "$(nproc)"
scripts/test-docs.sh
scripts/test-bindings.sh
scripts/test-windows.sh
scripts/package.sh
