#!/usr/bin/env bash
# Usage: package.sh
# Builds the release packages from Release trees of their own, with tests
# off, and checks them: the Debian packages libtalvex1, libtalvex-dev and
# talvex-tools in build/package-linux/packages, and Talvex-<version>-win64.zip
# in build/release-mingw/packages. tests/package/check_packages.sh says what
# they must hold.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh libcpp-httplib-dev libssl-dev libsqlite3-dev libtomlplusplus-dev cmake ninja-build g++ gcc dpkg-dev file binutils pkg-config \
    libcli11-dev nlohmann-json3-dev binutils-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix \
    mingw-w64-x86-64-dev unzip scdoc

jobs=$(nproc)
release=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVEX_WERROR=ON -DTALVEX_BUILD_TESTS=OFF)
# As Debian builds its packages: Debian's hardening flags and no build type's
# flags over them. The library lives in the system's library folder, so the
# tools need no RUNPATH to find it.
hardening="-O2 -fstack-protector-strong -D_FORTIFY_SOURCE=2 -Wformat -Werror=format-security"
cmake -S . -B build/package-linux "${release[@]}" -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_FLAGS="$hardening" -DCMAKE_CXX_FLAGS="$hardening" -DTALVEX_BUILD_BENCHMARKS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_RPATH=ON -DTALVEX_DEBIAN_DOCS=ON > /dev/null
cmake --build build/package-linux --parallel "$jobs"
(cd build/package-linux && cpack > /dev/null)

# The same tree and settings as the mingw Release build of
# scripts/test-hardening.sh, so that CI builds it once.
cmake -S . -B build/release-mingw "${release[@]}" \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake > /dev/null
cmake --build build/release-mingw --parallel "$jobs"
(cd build/release-mingw && cpack > /dev/null)

tests/package/check_packages.sh "$(head -n 1 VERSION)" build/package-linux/packages \
    build/release-mingw/packages x86_64-w64-mingw32-objdump
