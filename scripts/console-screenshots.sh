#!/usr/bin/env bash
# Usage: scripts/console-screenshots.sh OUTDIR
# Starts the simulator and talvexd as the demo does, logs in to the web
# console with the run's token in headless Chromium and saves fleet.png,
# events.png, portal.png and counts.png into OUTDIR. What it started is
# stopped by its PID.
set -euo pipefail
if [ $# -ne 1 ]; then
    echo "usage: $0 OUTDIR" >&2
    exit 64
fi
mkdir -p "$1"
outdir=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh cmake ninja-build g++ gcc libcli11-dev nlohmann-json3-dev libsqlite3-dev \
    libtomlplusplus-dev libmosquitto-dev libcpp-httplib-dev libssl-dev libcrypt-dev libjs-chart.js \
    pkg-config curl chromium chromium-driver python3-selenium
cmake --preset linux > /dev/null
cmake --build --preset linux --target talvex-sim talvexd

# shellcheck source=simulator.sh
source scripts/simulator.sh
# shellcheck source=gateway.sh
source scripts/gateway.sh
trap 'exit 130' INT TERM

start_simulator build/linux/tools/talvex-sim --tcp 127.0.0.1:0 --interval 700
port=$(awk '$1 == "listening" && $3 == "tcp" { print $5 }' "$work/sim.out")
start_gateway build/linux/gateway/talvexd "127.0.0.1:$port"
/usr/bin/python3 scripts/console-screenshots.py "http://$http" "$token_file" p1 "$outdir"
echo "Saved fleet.png, events.png, portal.png and counts.png in $outdir"
