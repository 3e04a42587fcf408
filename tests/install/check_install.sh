#!/usr/bin/env bash
# Usage: check_install.sh BUILD_DIR THIS_DIR C_COMPILER VERSION_FILE EXPORTS
# EXPORTS lists the symbols the library must export, derived from Talvex.def.
set -euo pipefail
build=$1 here=$2 cc=$3 expected_exports=$5
version=$(head -n 1 "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" > /dev/null

test -f "$prefix/include/Talvex.h"
lib=$(find "$prefix" -name 'libTalvex.so.1' | head -n 1)
test -n "$lib" || { echo "libTalvex.so.1 not installed"; exit 1; }
libdir=$(dirname "$lib")
readelf -d "$lib" | grep -q 'SONAME.*\[libTalvex.so.1\]' || { echo "SONAME is not libTalvex.so.1"; exit 1; }
# The C library is all it needs: loading it costs a host no C++ runtime. The
# per-thread error detail brings in the dynamic loader's __tls_get_addr; the
# loader is in every dynamically linked process already.
needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | LC_ALL=C sort | tr '\n' ' ')
case "$needed" in
    "libc.so.6 " | "ld-linux-x86-64.so.2 libc.so.6 ") ;;
    *) echo "NEEDED is more than the C library: $needed"; exit 1 ;;
esac
# Nothing in it throws or allocates with operator new, so no C++ exception
# can reach a host through the C interface.
throwing=$(nm -D --undefined-only "$lib" |
    grep -oE '__cxa_[a-z_]*throw[a-z_]*|__cxa_allocate_exception|__gxx_personality[a-z0-9_]*|_Unwind_Resume|_Zn[wa]m' |
    sort -u || true)
[ -z "$throwing" ] || { echo "the library can throw: $throwing"; exit 1; }
test -f "$libdir/cmake/Talvex/TalvexConfig.cmake"
test -f "$libdir/pkgconfig/talvex.pc"

# Exactly the interface is exported, nothing more.
nm -D --defined-only "$lib" | awk '{print $3}' | grep -v '^$' | LC_ALL=C sort > "$work/exports"
if ! diff -u <(LC_ALL=C sort "$expected_exports") "$work/exports"; then
    echo "the exported symbols differ from the interface"
    exit 1
fi

cmake -S "$here/consumer" -B "$work/cmake-consumer" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER="$cc" > /dev/null
cmake --build "$work/cmake-consumer" > /dev/null
# Installed tools find the library installed beside them, with no help.
if [ -x "$prefix/bin/talvexctl" ]; then
    said=$(env -u LD_LIBRARY_PATH "$prefix/bin/talvexctl" --version)
    [ "$said" = "talvexctl $version, Talvex library $version" ] ||
        { echo "installed talvexctl --version: $said"; exit 1; }
fi

check_consumer() {
    local said
    said=$(LD_LIBRARY_PATH=$libdir "$1")
    [ "$said" = "consumer ok, Talvex $version" ] || { echo "$1: $said (VERSION is $version)"; exit 1; }
}
check_consumer "$work/cmake-consumer/consumer"

# The package files carry VERSION too.
pc_version=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --modversion talvex)
[ "$pc_version" = "$version" ] || { echo "talvex.pc says $pc_version, VERSION $version"; exit 1; }
cmake_version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' \
    "$libdir/cmake/Talvex/TalvexConfigVersion.cmake")
[ "$cmake_version" = "$version" ] ||
    { echo "TalvexConfigVersion.cmake says $cmake_version, VERSION $version"; exit 1; }

# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror "$here/consumer/consumer.c" -o "$work/pc-consumer" \
    $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --define-variable=prefix="$prefix" --cflags --libs talvex)
check_consumer "$work/pc-consumer"

# The examples build against the installed package as any host does, with
# CMake and with pkg-config, and report on the installed simulator's
# controller: the CMake build finds the library by its RUNPATH, the other by
# LD_LIBRARY_PATH (docs/packages.md says when which).
examples=$here/../../examples
cmake -S "$examples" -B "$work/examples-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER="$cc" > /dev/null
cmake --build "$work/examples-cmake" > /dev/null
mkdir "$work/examples-pc"
PKG_CONFIG_PATH=$libdir/pkgconfig make -s -C "$examples" O="$work/examples-pc" CC="$cc" \
    CFLAGS="-Wall -Wextra -Werror" CXXFLAGS="-Wall -Wextra -Werror"
if [ -x "$prefix/bin/talvex-sim" ]; then
    for run in "env -u LD_LIBRARY_PATH $work/examples-cmake/portal_report" \
        "env LD_LIBRARY_PATH=$libdir $work/examples-pc/portal_report"; do
        # shellcheck disable=SC2086 # the run is words on purpose
        said=$(bash "$examples/run_with_sim.sh" "$prefix/bin/talvex-sim" tcp "" $run)
        grep -q '^controller 1, information bytes 01 04 02$' <<< "$said" ||
            { echo "$run against the installed talvex-sim: $said"; exit 1; }
    done
fi
