#!/usr/bin/env bash
# Usage: package-windows.sh
# Builds Talvex-<version>-win64.zip in build/release-mingw/packages with
# mingw-w64, from the same tree and settings as the mingw Release build of
# scripts/test-hardening.sh (so that CI builds it once), with the C#
# assembly and the Pascal units of bindings/ and the HTML reference beside
# the DLL; tests/package/check_zip.sh says what the zip must hold.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh cmake ninja-build g++ gcc binutils-mingw-w64-x86-64 \
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libcli11-dev nlohmann-json3-dev \
    unzip doxygen mono-mcs libmono-corlib4.5-cil libmono-system4.0-cil \
    libmono-system-core4.0-cil
cmake -S . -B build/release-mingw -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVEX_WERROR=ON \
    -DTALVEX_BUILD_TESTS=OFF -DTALVEX_BUILD_WINDOWS_EXTRAS=ON \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake > /dev/null
cmake --build build/release-mingw --parallel "$(nproc)"
rm -rf build/release-mingw/packages
(cd build/release-mingw && cpack > /dev/null)

tests/package/check_zip.sh "$(head -n 1 VERSION)" build/release-mingw/packages \
    x86_64-w64-mingw32-objdump
