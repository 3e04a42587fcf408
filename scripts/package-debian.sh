#!/usr/bin/env bash
# Usage: package-debian.sh
# Builds the Debian packages libtalvex1, libtalvex-dev, talvex-tools and talvexd in
# build/package-linux/packages from a Release tree of their own (tests off,
# Debian's hardening flags), then checks them: tests/package/check_debs.sh
# says what they must hold, and lintian must find no error in any of them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh cmake ninja-build g++ gcc dpkg-dev file binutils pkg-config \
    libsqlite3-dev libtomlplusplus-dev libmosquitto-dev libcpp-httplib-dev libssl-dev \
    libcli11-dev nlohmann-json3-dev scdoc gzip lintian

# As Debian builds its packages: Debian's hardening flags and no build type's
# flags over them. The library lives in the system's library folder, so the
# tools need no RUNPATH to find it.
flags=$(dpkg-buildflags --get CXXFLAGS)
cflags=$(dpkg-buildflags --get CFLAGS)
cppflags=$(dpkg-buildflags --get CPPFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B build/package-linux -G Ninja -DCMAKE_BUILD_TYPE=None -DTALVEX_WERROR=ON \
    -DTALVEX_BUILD_TESTS=OFF -DTALVEX_BUILD_BENCHMARKS=OFF -DTALVEX_BUILD_TOOLS=ON \
    -DTALVEX_BUILD_MAN=ON \
    -DCMAKE_C_FLAGS="$cppflags $cflags" -DCMAKE_CXX_FLAGS="$cppflags $flags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_RPATH=ON -DTALVEX_DEBIAN_DOCS=ON > /dev/null
cmake --build build/package-linux --parallel "$(nproc)"
rm -rf build/package-linux/packages
(cd build/package-linux && cpack > /dev/null)

tests/package/check_debs.sh "$(head -n 1 VERSION)" build/package-linux/packages
