#!/usr/bin/env bash
# Usage: soak.sh [ROUNDS]
# The long fault soak: every scenario of tests/stress/fault_soak_test.cpp for
# ROUNDS rounds per link (default 400, about 100,000 exchanges), against
# talvex-sim over TCP and ptys. Prints the totals.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-400}
scripts/ensure-packages.sh libcpp-httplib-dev libssl-dev libsqlite3-dev libtomlplusplus-dev libmosquitto-dev pkg-config cmake ninja-build g++ libgtest-dev libgmock-dev libcli11-dev \
    nlohmann-json3-dev
cmake --preset linux > /dev/null
cmake --build --preset linux --target talvex_soak_tests
TALVEX_SOAK_ROUNDS=$rounds build/linux/tests/stress/talvex_soak_tests
