#!/usr/bin/env bash
# Usage: WINEPREFIX=DIR prepare-prefix.sh
# Leaves the prefix running for the tests; wineserver -k stops it.
#
# Boots a new Wine prefix for the tests and points its COM ports 1 to 10 and
# 12 at the links DIR/serial-ports/comN, which the serial tests' native peer
# points at ptys. Wine rewrites its dosdevices/comN links at every start, from
# the registry and from the machine's own serial devices, so the ports are set
# in the registry; the machine's own serial devices get the other numbers.
set -euo pipefail
: "${WINEPREFIX:?set WINEPREFIX to the prefix to prepare}"
export WINEDEBUG=-all
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

"$wine64" wineboot -i > /dev/null 2>&1
mkdir -p "$WINEPREFIX/serial-ports"
reg="$WINEPREFIX/serial-ports.reg"
{
    printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
    for n in $(seq 1 10) 12; do
        printf '"COM%d"="%s"\r\n' "$n" "$WINEPREFIX/serial-ports/com$n"
    done
} > "$reg"
# Drive Z: is the Unix root.
"$wine64" reg import "Z:${reg//\//\\}" > /dev/null 2>&1
# The ports take effect when the prefix starts again.
"$wineserver" -w

# One server and one set of Wine's own services for the whole run, started
# here with their output going nowhere. A test program that started them
# would hand them its output, and ctest would wait for them to exit.
"$wineserver" -p 2> /dev/null
"$wine64" cmd /c exit > /dev/null 2>&1
