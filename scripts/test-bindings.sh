#!/usr/bin/env bash
# Builds and tests the Python, C# and Pascal bindings against libTalvex.so.1 and
# talvex-sim of the Linux build tree (scripts/test.sh has built it; otherwise
# this builds the two targets), then runs each binding's example program.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=timed.sh
source scripts/timed.sh
scripts/ensure-packages.sh python3 python3-venv python3-pip python3-setuptools python3-wheel python3-pytest python3-mypy \
    mono-mcs mono-runtime libmono-corlib4.5-cil libmono-system4.0-cil libmono-system-core4.0-cil \
    fp-compiler fp-units-rtl
linux="$PWD/build/linux"
if [ ! -e "$linux/libTalvex.so.1" ] || [ ! -x "$linux/tools/talvex-sim" ]; then
    cmake --preset linux
    cmake --build --preset linux --target Talvex talvex-sim
fi
out="$PWD/build/bindings"
rm -rf "$out"
mkdir -p "$out/dotnet" "$out/pascal/units"
export TALVEX_SIM="$linux/tools/talvex-sim"
export PYTHONDONTWRITEBYTECODE=1
python=/usr/bin/python3

sim_pid=
stop_sim() { [ -z "$sim_pid" ] || { kill "$sim_pid"; wait "$sim_pid" || true; sim_pid=; }; }
trap stop_sim EXIT
# Starts a simulator with one controller on a pty and two on TCP ports of one address, as a
# device server has them; sets sim_port, sim_port2 and sim_pty.
start_sim() {
    coproc SIM { exec "$TALVEX_SIM" --tcp 127.0.0.1:0 --tcp 127.0.0.1:0 --pty --backlog 10 --interval 0; }
    sim_pid=$SIM_PID
    sim_port=
    local word number medium first second
    while read -r word number medium first second <&"${SIM[0]}"; do
        [ "$word" = ready ] && return
        [ "$medium" = tcp ] && { [ -z "$sim_port" ] && sim_port=$second || sim_port2=$second; }
        [ "$medium" = pty ] && sim_pty=$first
    done
    echo "talvex-sim did not get ready" >&2
    return 1
}

python_suite() {
    local -x TALVEX_LIBRARY="$linux/libTalvex.so.1"
    "$python" -m mypy --strict --no-error-summary --cache-dir "$out/mypy" bindings/python/talvex
    # The offline install of the README, straight from the source tree, which it must leave as it was.
    local before
    before=$(find bindings/python | sort)
    "$python" -m venv --system-site-packages "$out/venv"
    "$out/venv/bin/pip" install --quiet --no-index --no-build-isolation bindings/python
    # The source archive carries its build backend, so that it installs too.
    (cd bindings/python && "$python" -B -c 'import sys; sys.path.insert(0, "_build"); import backend; backend.build_sdist(sys.argv[1])' "$out/sdist") >/dev/null 2>&1
    "$out/venv/bin/pip" install --quiet --no-index --no-build-isolation --force-reinstall "$out"/sdist/talvex-*.tar.gz
    [ "$(find bindings/python | sort)" = "$before" ] || { echo "the builds left files in bindings/python" >&2; return 1; }
    "$out/venv/bin/python" -c 'import sys, talvex; sys.exit(not talvex.__file__.startswith(sys.prefix))'
    "$out/venv/bin/pip" show talvex | grep -x 'License: MIT' >/dev/null
    "$out/venv/bin/python" -m pytest -q -p no:cacheprovider \
        bindings/python/tests
}

dotnet_suite() {
    mcs -target:library -warnaserror+ -warn:4 -out:"$out/dotnet/Talvex.Net.dll" bindings/dotnet/src/*.cs
    cp bindings/dotnet/Talvex.Net.dll.config "$out/dotnet/"
    mcs -target:exe -warnaserror+ -warn:4 -r:"$out/dotnet/Talvex.Net.dll" \
        -out:"$out/dotnet/Talvex.Net.Tests.exe" bindings/dotnet/tests/*.cs
    TALVEX_LIBRARY="$linux/libTalvex.so.1" mono "$out/dotnet/Talvex.Net.Tests.exe" include/Talvex.h
    TALVEX_LIBRARY="$out/missing/libTalvex.so.1" mono "$out/dotnet/Talvex.Net.Tests.exe" --missing-library "$out/missing/libTalvex.so.1"
}

fpc_build() {
    fpc -Sew -vw -l- -Fubindings/pascal -FU"$out/pascal/units" -FE"$out/pascal" -Fl"$linux" "$1" >/dev/null
}

pascal_suite() {
    fpc_build bindings/pascal/tests/talvex_test.pas
    start_sim
    LD_LIBRARY_PATH="$linux" "$out/pascal/talvex_test" 127.0.0.1 "$sim_port" "$sim_pty" "$sim_port2"
    stop_sim
}

examples() {
    mcs -warnaserror+ -warn:4 -r:"$out/dotnet/Talvex.Net.dll" -out:"$out/dotnet/ReadPortal.exe" \
        examples/dotnet/ReadPortal.cs
    fpc_build examples/pascal/read_portal.pas
    start_sim
    local program tag='tag: [0-9A-F][0-9A-F]\( [0-9A-F][0-9A-F]\)\{5\}'
    for program in "$out/venv/bin/python examples/python/read_portal.py" \
        "mono $out/dotnet/ReadPortal.exe" "$out/pascal/read_portal"; do
        LD_LIBRARY_PATH="$linux" $program 127.0.0.1 "$sim_port" | tee "$out/example.txt"
        grep -qx 'identity: 1 4 2' "$out/example.txt"
        # The same message, shown the same way: upper-case hex with single spaces.
        grep -qx "$tag" "$out/example.txt"
        tag=$(grep '^tag: ' "$out/example.txt")
    done
    stop_sim
}

timed python_suite
timed dotnet_suite
timed pascal_suite
timed examples
