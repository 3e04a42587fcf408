#!/usr/bin/env bash
# Usage: bench-gateway.sh [SECONDS]
# talvexd's benchmarks, each figure beside its goal: durable events per
# second into the store (synchronous=FULL), deep backlogs drained end to
# end, and 255 portals polled every 100 ms for SECONDS (default 20; 1800 for
# the half-hour soak): CPU share of one core and resident memory.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
scripts/ensure-packages.sh cmake ninja-build g++ libgtest-dev libgmock-dev libcli11-dev \
    nlohmann-json3-dev libbenchmark-dev libsqlite3-dev libtomlplusplus-dev libcpp-httplib-dev \
    libssl-dev pkg-config libmosquitto-dev
cmake --preset linux > /dev/null
cmake --build --preset linux --target talvexd_store_bench talvexd_drain_bench talvexd_fleet_bench
build/linux/bench/gateway/talvexd_store_bench
build/linux/bench/gateway/talvexd_drain_bench
build/linux/bench/gateway/talvexd_fleet_bench "$seconds"
