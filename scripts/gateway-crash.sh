#!/usr/bin/env bash
# Usage: gateway-crash.sh [KILLS]
# Kills talvexd with SIGKILL KILLS times (default 1000) at random moments
# while two simulated portals stream messages, then checks that nothing the
# simulator handed out is missing from the store and that every message
# stored twice is marked as a suspected redelivery. Prints the totals.
set -euo pipefail
cd "$(dirname "$0")/.."
kills=${1:-1000}
scripts/ensure-packages.sh cmake ninja-build g++ libgtest-dev libgmock-dev libcli11-dev \
    nlohmann-json3-dev libsqlite3-dev libtomlplusplus-dev libcpp-httplib-dev libssl-dev pkg-config \
    libmosquitto-dev
cmake --preset linux > /dev/null
cmake --build --preset linux --target talvexd_crash_tests
TALVEXD_CRASH_KILLS=$kills build/linux/tests/gateway/talvexd_crash_tests
