#!/usr/bin/env bash
# Checks the manual in the linux tree (build/linux) that scripts/test.sh has
# built: the interface reference (Doxygen over include/Talvex.h, where a
# missing comment or parameter fails the build), the man pages, and the
# examples against talvex-sim.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh libcpp-httplib-dev libssl-dev libsqlite3-dev libtomlplusplus-dev libmosquitto-dev pkg-config cmake ninja-build g++ gcc doxygen scdoc
# Configuring again finds doxygen and scdoc if they were only just installed.
cmake --preset linux > /dev/null
cmake --build --preset linux --target docs man poll_loop portal_report
ctest --preset linux -L examples
