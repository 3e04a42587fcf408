#!/usr/bin/env bash
# Usage: check_talvexctl.sh WINE TALVEXCTL_EXE TALVEX_SIM VERSION_FILE
# talvexctl.exe under Wine names its version, then reads a controller that
# the Linux simulator plays on loopback TCP.
set -euo pipefail
wine=$1 ctl=$2 sim=$3
version=$(head -n 1 "$4")
work=$(mktemp -d)
sim_pid=
stop_sim() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2> /dev/null || true
        wait "$sim_pid" 2> /dev/null || true
    fi
    rm -rf "$work"
}
trap stop_sim EXIT

said=$("$wine" "$ctl" --version | tr -d '\r')
[ "$said" = "talvexctl $version, Talvex library $version" ] ||
    { echo "talvexctl.exe --version: $said"; exit 1; }

"$sim" --tcp 127.0.0.1:0 --info 0x0A,0x0B,0x0C > "$work/sim.out" 2> "$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do
    grep -qx ready "$work/sim.out" && break
    sleep 0.1
done
port=$(sed -n 's/^listening 1 tcp 127\.0\.0\.1 \([0-9]*\)$/\1/p' "$work/sim.out")
[ -n "$port" ] || { echo "talvex-sim did not get ready: $(cat "$work/sim.err")"; exit 1; }

said=$("$wine" "$ctl" --json --net "127.0.0.1:$port" info | tr -d '\r')
expected="{\"result\":0,\"link\":\"127.0.0.1:$port\",\"address\":1,\"status_flags\":0,\"info\":\"0A 0B 0C\"}"
[ "$said" = "$expected" ] || { echo "talvexctl.exe info: $said (expected $expected)"; exit 1; }
