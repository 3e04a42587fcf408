#!/usr/bin/env bash
# Usage: check_debs.sh VERSION DEB_DIR
# The Debian packages hold exactly their files, depend on what they must, ship
# no debug sections, pass lintian without an error, and unpacked into a
# scratch root give a C host what it builds and runs with.
set -euo pipefail
version=$1 debs=$2
here=$(cd "$(dirname "$0")" && pwd)
consumer=$here/../install/consumer
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "packages: $*" >&2
    exit 1
}

root=$work/root
for package in libtalvex1 libtalvex-dev talvex-tools; do
    deb=$debs/${package}_${version}_${arch}.deb
    [ -f "$deb" ] || fail "no $deb"
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort \
        > "$work/$package.files"
    if ! diff -u <(awk -v p="$package" -v l="/usr/lib/$multiarch" \
        '$1 == p { sub(/^LIBDIR/, l, $2); print $2 }' "$here/debian_files.txt" | sort) \
        "$work/$package.files"; then
        fail "$package holds other files than it must (-: must, +: holds)"
    fi
    dpkg-deb -f "$deb" Depends > "$work/$package.depends"
    dpkg -x "$deb" "$root"
done
grep -q '^libtalvex1 (= '"$version"')' "$work/libtalvex-dev.depends" ||
    fail "libtalvex-dev must depend on libtalvex1 (= $version): $(cat "$work/libtalvex-dev.depends")"
grep -q '^libtalvex1 (= '"$version"'), libc6 (>= ' "$work/talvex-tools.depends" ||
    fail "talvex-tools must depend on libtalvex1 and libc6: $(cat "$work/talvex-tools.depends")"
grep -q '^libc6 (>= ' "$work/libtalvex1.depends" ||
    fail "libtalvex1 must depend on libc6: $(cat "$work/libtalvex1.depends")"
description=$(dpkg-deb -f "$debs/talvex-tools_${version}_${arch}.deb" Description)
for tool in talvexctl talvex-sim talvex-spy; do
    grep -q "$tool" <<< "$description" || fail "talvex-tools' description does not name $tool"
done
shlibs=$(dpkg-deb --ctrl-tarfile "$debs/libtalvex1_${version}_${arch}.deb" | tar -xO ./shlibs)
[ "$shlibs" = "libTalvex 1 libtalvex1 (>= $version)" ] || fail "libtalvex1's shlibs: $shlibs"

while IFS= read -r -d '' file; do
    if file -b "$file" | grep -q '^ELF'; then
        ! readelf -S "$file" | grep -q ' \.debug_' || fail "debug sections in ${file#"$root"}"
    fi
done < <(find "$root" -type f -print0)

libdir=$root/usr/lib/$multiarch
cmake -S "$consumer" -B "$work/cmake-consumer" -DCMAKE_PREFIX_PATH="$root/usr" > /dev/null
cmake --build "$work/cmake-consumer" > /dev/null
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Wpedantic -Werror "$consumer/consumer.c" -o "$work/pc-consumer" \
    $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs talvex)
for host in "$work/cmake-consumer/consumer" "$work/pc-consumer"; do
    said=$(LD_LIBRARY_PATH=$libdir "$host")
    [ "$said" = "consumer ok, Talvex $version" ] || fail "$host: $said"
done
said=$(LD_LIBRARY_PATH=$libdir "$root/usr/bin/talvexctl" --version)
[ "$said" = "talvexctl $version, Talvex library $version" ] || fail "talvexctl --version: $said"

# Errors fail; the warnings that remain are listed, with their reasons, in
# tests/package/lintian_warnings.txt, and any other warning fails too.
lintian --tag-display-limit 0 --fail-on error "$debs"/*.deb > "$work/lintian" || {
    cat "$work/lintian"
    fail "lintian reports errors"
}
unexpected=$(grep -E '^W: ' "$work/lintian" | sed -E 's/^W: [^:]+: ([^ ]+).*/\1/' | sort -u |
    grep -vxFf <(sed -n 's/^\([a-z0-9-]*\):.*/\1/p' "$here/lintian_warnings.txt") || true)
[ -z "$unexpected" ] || { cat "$work/lintian"; fail "lintian warnings not accounted for: $unexpected"; }
echo "debian packages ok: $(cd "$debs" && echo *.deb)"
