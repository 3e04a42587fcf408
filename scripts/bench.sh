#!/usr/bin/env bash
# Usage: bench.sh [benchmark options, e.g. --benchmark_filter=tcp/]
# Builds a Release tree in build/bench and runs every benchmark, three times
# each, printing mean, median and spread. Each figure of the library stands
# beside its floor: the same bytes over plain descriptors (raw_*), or the
# same bytes touched once (floor/*); talvex_spy_bench sets round trips through
# talvex-spy beside the same round trips without it. Options given here
# override the defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh libcpp-httplib-dev libssl-dev libsqlite3-dev libtomlplusplus-dev libmosquitto-dev pkg-config cmake ninja-build g++ libbenchmark-dev libcli11-dev nlohmann-json3-dev \
    libmodbus-dev pkg-config
# The tools are built for talvex_spy_bench: the spy and what it links.
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTALVEX_BUILD_TESTS=OFF -DTALVEX_BUILD_TOOLS=ON > /dev/null
cmake --build build/bench
for benchmark in build/bench/bench/talvex_link_bench build/bench/bench/talvex_frame_bench \
    build/bench/bench/talvex_spy_bench build/bench/bench/talvex_first_exchange_bench; do
    "$benchmark" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@"
done
