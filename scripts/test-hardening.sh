#!/usr/bin/env bash
# The hardening half of CI:
# - Release builds as users make them, every warning an error: clang 14
#   (library and install) and the mingw-w64 DLL and talvexctl.exe; GCC
#   12's Release build with tests is the linux preset, and the Debian packages
#   are built with Debian's hardening flags (scripts/package.sh);
# - the suites (all but the two named below) under ASan and UBSan, in the
#   clang tree that also holds the fuzz targets, which then run 30 s each;
# - the concurrent-handles test under TSan.
# The short soak runs with the other suites (scripts/test.sh and here under ASan).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh libcpp-httplib-dev libssl-dev libsqlite3-dev libtomlplusplus-dev libmosquitto-dev pkg-config cmake ninja-build g++ gcc clang-14 libclang-rt-14-dev \
    libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev libbenchmark-dev libmodbus-dev \
    pkg-config \
    binutils-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
jobs=$(nproc)
# shellcheck source=timed.sh
source scripts/timed.sh

# Configures, builds and installs one Release tree in build/release-NAME.
release() {
    local name=$1
    shift
    local tree=build/release-$name
    echo "release: $name"
    cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVEX_WERROR=ON "$@" \
        > /dev/null
    cmake --build "$tree" -j "$jobs"
    cmake --install "$tree" --prefix "$tree/prefix" > /dev/null
}
# GCC's Release build, tests included, is the linux preset that
# scripts/test.sh has built; the Debian packages are built with Debian's
# hardening flags (scripts/package.sh). Here: clang's Release build of the
# library and its install; the sanitizer tree below builds everything else
# with clang, every warning an error there too.
timed release clang -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DTALVEX_BUILD_TESTS=OFF -DTALVEX_BUILD_BENCHMARKS=OFF -DTALVEX_BUILD_TOOLS=OFF
timed release mingw -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DTALVEX_BUILD_TESTS=OFF

cmake --preset asan > /dev/null
timed cmake --build --preset asan -j "$jobs"
# install.package is left out: it compares the library's exported symbols
# with the interface, and the sanitizer runtimes export symbols of their own.
# So is DlopenNoMemory: it makes allocations fail through a malloc of its own,
# and AddressSanitizer's allocator takes the library's calls before it.
timed ctest --preset asan -j "$jobs" \
    -E '^(install\.package|DlopenNoMemory\..*)$'
timed scripts/fuzz.sh 30

cmake --preset tsan > /dev/null
timed cmake --build --preset tsan -j "$jobs" --target talvex_concurrency_tests talvex_integration_tests
# The stress suites, and the tests where threads open, close, replace and
# change the trace function beside each other's calls.
timed ctest --preset tsan -j "$jobs" -R '^stress\.|^OpensBesideCalls\.|^TraceSwap\.|TraceReentry'
