#!/usr/bin/env bash
# Builds everything (the benchmarks too, so that they keep building) and runs
# every test suite: the format and lint checks, the Linux library, its tools,
# the manual and examples, the Python, C# and Pascal bindings, then the
# Windows DLL under Wine; last it builds and checks the release packages.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh cmake ninja-build g++ gcc libgtest-dev libgmock-dev pkg-config \
    binutils libcli11-dev nlohmann-json3-dev libbenchmark-dev clang-format clang-tidy tshark
parallel=$(nproc)
# Each step's wall time, for keeping the whole run within CI's limit.
step() {
    local start=$SECONDS
    "$@"
    echo "== step took $((SECONDS - start)) s: $*"
}
step cmake --preset linux
step cmake --build --preset linux
# The repo's format and its lint rules hold for every C and C++ file.
find . -path ./build -prune -o -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run --Werror
# The static analyzer reads the library's own sources; the rest of the code
# gets every other check, which costs a fifth as much on test code.
lint() {
    local log=build/linux/clang-tidy.log
    { run-clang-tidy -quiet -j "$parallel" -p build/linux "^$PWD/src/" &&
        run-clang-tidy -quiet -j "$parallel" -p build/linux -checks='-clang-analyzer-*' \
            "^$PWD/(tools|tests|bench|fuzz|examples)/"; } > "$log" 2>&1 ||
        { cat "$log"; return 1; }
}
step lint
step ctest --preset linux -j "$parallel"
step scripts/test-docs.sh
step scripts/test-bindings.sh
step scripts/test-hardening.sh
step scripts/test-windows.sh
step scripts/package.sh
