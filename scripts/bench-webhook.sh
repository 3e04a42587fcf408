#!/usr/bin/env bash
# Usage: bench-webhook.sh [PASSES [OUTAGE_SECONDS]]
# talvexd's webhook path end to end on talvex-sim, in the linux tree: message
# ready on the simulator to the receiver's 2xx at a 100 ms poll, then a
# receiver outage and the backlog's replay rate beside the live rate, with the
# latency of the EAS alarms raised meanwhile. Defaults: 300 passes, 60 s.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh libcpp-httplib-dev libssl-dev libsqlite3-dev libtomlplusplus-dev cmake \
    ninja-build g++ gcc libgtest-dev \
    libgmock-dev pkg-config libcli11-dev nlohmann-json3-dev libbenchmark-dev
cmake --preset linux > /dev/null
cmake --build --preset linux --target talvexd_webhook_bench talvex-sim talvexd
build/linux/bench/gateway/talvexd_webhook_bench "${1:-300}" "${2:-60}" 2> /dev/null
