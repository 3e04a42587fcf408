#!/usr/bin/env bash
# Cross-compiles the Windows DLL and its tests with mingw-w64 and runs them
# under Wine, in a Wine prefix made fresh for this run and removed with its
# wineserver afterwards. Needs no display: nothing asks a question.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh cmake ninja-build g++ binutils-mingw-w64-x86-64 \
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64 googletest \
    libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev
# shellcheck source=timed.sh
source scripts/timed.sh
# talvexctl.exe is tested against the simulator of the Linux build, which a
# full CI run has built already.
[ -f build/linux/CMakeCache.txt ] || cmake --preset linux > /dev/null
cmake --build --preset linux --target talvex-sim
cmake --preset windows -DTALVEX_BUILD_MACHINE_SIM="$PWD/build/linux/tools/talvex-sim"
timed cmake --build --preset windows

export WINEPREFIX=$PWD/build/windows/wineprefix
export WINEDEBUG=-all
# No download of Wine's Mono and Gecko, which only ask and wait.
export WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
rm -rf "$WINEPREFIX"
trap '"$wineserver" -k 2> /dev/null || true; rm -rf "$WINEPREFIX"' EXIT
tests/wine/prepare-prefix.sh
parallel=$(( $(nproc) < 6 ? $(nproc) : 6 ))
timed ctest --preset windows -j "$parallel" --label-exclude wine_launch
# Now and then Wine fails a process before any of its code runs (seen once:
# an exit after 10 ms with no output at all). A second try tells that apart
# from a failing test, which fails both times; only the tests whose peer
# starts the Wine process get it, and the run says how often it was needed.
log=build/windows/wine_launch.log
ctest --preset windows -j "$parallel" --label-regex wine_launch --repeat until-pass:2 | tee "$log"
echo "Wine start-up retries: $(grep -cE '\*\*\*(Failed|Exception|Timeout)' "$log" || true)"
