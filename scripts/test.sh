#!/usr/bin/env bash
# Builds everything (the benchmarks too, so that they keep building) and runs
# every test suite: the format and lint checks, the Linux library, its tools,
# the manual and examples, the Python, C# and Pascal bindings, then the
# Windows DLL under Wine; last it builds and checks the release packages.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh cmake ninja-build g++ gcc libgtest-dev libgmock-dev pkg-config \
    binutils libcli11-dev nlohmann-json3-dev libbenchmark-dev clang-format clang-tidy
parallel=$(nproc)
cmake --preset linux
cmake --build --preset linux
# The repo's format and its lint rules hold for every C and C++ file.
find . -path ./build -prune -o -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run --Werror
run-clang-tidy -quiet -j "$parallel" -p build/linux > build/linux/clang-tidy.log 2>&1 ||
    { cat build/linux/clang-tidy.log; exit 1; }
ctest --preset linux -j "$parallel"
scripts/test-docs.sh
scripts/test-bindings.sh
scripts/test-hardening.sh
scripts/test-windows.sh
scripts/package.sh
