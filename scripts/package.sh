#!/usr/bin/env bash
# Usage: package.sh
# Builds the release packages from Release trees of their own, with tests
# off, and checks them: the Debian packages libtalvex1, libtalvex-dev and
# talvex-tools in build/package-linux/packages, and Talvex-<version>-win64.zip
# in build/package-windows/packages. tests/package/check_packages.sh says what
# they must hold.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh cmake ninja-build g++ gcc dpkg-dev file binutils pkg-config \
    libcli11-dev nlohmann-json3-dev binutils-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix \
    mingw-w64-x86-64-dev unzip

jobs=$(nproc)
[ "$jobs" -le 6 ] || jobs=6
release=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVEX_BUILD_TESTS=OFF
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
# The library lives in the system's library folder, so the Debian tools need
# no RUNPATH to find it.
cmake -S . -B build/package-linux "${release[@]}" -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_SKIP_INSTALL_RPATH=ON -DTALVEX_DEBIAN_DOCS=ON > /dev/null
cmake --build build/package-linux --parallel "$jobs"
(cd build/package-linux && cpack > /dev/null)

cmake -S . -B build/package-windows "${release[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw64.cmake" > /dev/null
cmake --build build/package-windows --parallel "$jobs"
(cd build/package-windows && cpack > /dev/null)

tests/package/check_packages.sh "$(head -n 1 VERSION)" build/package-linux/packages \
    build/package-windows/packages x86_64-w64-mingw32-objdump
