#!/usr/bin/env bash
# Builds everything (the benchmarks too, so that they keep building) and runs
# every test suite: the format and lint checks, the Linux library, its tools,
# the manual and examples, the Python, C# and Pascal bindings, then the
# Windows DLL under Wine; last it builds and checks the release packages.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh libcpp-httplib-dev libssl-dev libsqlite3-dev libtomlplusplus-dev libmosquitto-dev openssl cmake ninja-build g++ gcc libgtest-dev libgmock-dev pkg-config \
    binutils make libcli11-dev nlohmann-json3-dev libbenchmark-dev clang-format clang-tidy \
    tshark mosquitto mosquitto-clients
# The web console: its build, and its browser tests in headless Chromium.
scripts/ensure-packages.sh libcrypt-dev libjs-chart.js chromium chromium-driver python3-selenium \
    python3-pytest
# axe-core for the console's accessibility check comes from npm; a Node.js
# that brings its own npm needs no Debian npm.
command -v npm > /dev/null || scripts/ensure-packages.sh nodejs npm
# shellcheck source=timed.sh
source scripts/timed.sh
parallel=$(nproc)
timed cmake --preset linux
timed cmake --build --preset linux
# The repo's format and its lint rules hold for every C and C++ file.
format() {
    find . -path ./build -prune -o -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) \
        -print0 | xargs -0 clang-format --dry-run --Werror
}
timed format
# The static analyzer reads the library's own sources and the tools and the
# gateway get every other check. The test code, whose every file parses the
# test framework's and the JSON library's templates, gets the checks that
# find its bugs: the whole set would cost CI twice as much there.
test_code_checks='-*,bugprone-use-after-move,bugprone-dangling-handle,bugprone-unused-raii,'\
'bugprone-unused-return-value,bugprone-suspicious-semicolon,bugprone-sizeof-expression,'\
'bugprone-string-constructor,bugprone-inaccurate-erase,bugprone-integer-division,'\
'bugprone-move-forwarding-reference,readability-braces-around-statements,modernize-use-override'
lint() {
    local log=build/linux/clang-tidy.log
    { run-clang-tidy -quiet -j "$parallel" -p build/linux "^$PWD/src/" &&
        run-clang-tidy -quiet -j "$parallel" -p build/linux -checks='-clang-analyzer-*' \
            "^$PWD/(tools|gateway)/" &&
        run-clang-tidy -quiet -j "$parallel" -p build/linux -checks="$test_code_checks" \
            "^$PWD/(tests|bench|fuzz|examples)/"; } > "$log" 2>&1 ||
        { cat "$log"; return 1; }
}
timed lint
timed ctest --preset linux -j "$parallel"
timed scripts/test-docs.sh
timed scripts/test-bindings.sh
timed scripts/test-hardening.sh
timed scripts/test-windows.sh
timed scripts/package.sh
