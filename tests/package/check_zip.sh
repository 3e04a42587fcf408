#!/usr/bin/env bash
# Usage: check_zip.sh VERSION ZIP_DIR OBJDUMP_FOR_WINDOWS
# The Windows zip holds exactly its entries: those of win64_zip.txt, the
# guide (every docs/*.md) in doc/ and the HTML reference in doc/reference/;
# its programs are stripped, and talvexctl.exe needs no DLL beyond
# Talvex.dll and the system's.
set -euo pipefail
version=$1 zips=$2 objdump=$3
here=$(cd "$(dirname "$0")" && pwd)
docs=$here/../../docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "packages: $*" >&2
    exit 1
}

top=Talvex-$version-win64
zip=$zips/$top.zip
[ -f "$zip" ] || fail "no $zip"
if ! diff -u <({ grep -v '^#' "$here/win64_zip.txt"; (cd "$docs" && ls -- *.md) | sed 's|^|doc/|'; } |
    sed "s|^|$top/|" | LC_ALL=C sort) \
    <(unzip -Z1 "$zip" | grep -v "^$top/doc/reference/" | LC_ALL=C sort); then
    fail "$zip holds other entries than it must (-: must, +: holds)"
fi
unzip -q "$zip" -d "$work/zip"
[ -f "$work/zip/$top/doc/reference/index.html" ] || fail "no doc/reference/index.html in $zip"
for binary in Talvex.dll talvexctl.exe; do
    headers=$("$objdump" -h "$work/zip/$top/bin/$binary")
    ! grep -q ' \.debug_' <<< "$headers" || fail "debug sections in $binary"
done
imports=$("$objdump" -p "$work/zip/$top/bin/talvexctl.exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
foreign=$(grep -Eiv '^(Talvex|KERNEL32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll$' \
    <<< "$imports" || true)
[ -z "$foreign" ] || fail "talvexctl.exe needs DLLs that are not the system's: $foreign"
echo "windows zip ok: $top.zip"
