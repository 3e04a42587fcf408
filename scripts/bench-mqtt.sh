#!/usr/bin/env bash
# Usage: bench-mqtt.sh [--outage-s N] [--live-s N] [--gateways N] [--backlog N] [--part rate|live|fleet]
# Builds the linux tree and measures talvexd's MQTT output against a local
# Mosquitto broker: the QoS 1 publish rate of a stored backlog, live latency
# with 255 portals, the drain after a broker outage (60 s by default; the
# plan's figure is --outage-s 600) and several gateways through one broker.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh libcpp-httplib-dev libssl-dev libmosquitto-dev pkg-config cmake \
    ninja-build g++ libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev libbenchmark-dev \
    libsqlite3-dev libtomlplusplus-dev mosquitto
cmake --preset linux > /dev/null
cmake --build --preset linux --target talvexd_mqtt_bench
build/linux/bench/mqtt/talvexd_mqtt_bench "$@"
