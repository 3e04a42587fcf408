#!/usr/bin/env bash
# A short tour for a technician: builds the simulator and talvexctl, starts
# two simulated portal controllers, one on loopback TCP and one on a pty, and
# talks to both the way a host program does; then talvexd takes the TCP one
# and shows its events, its API and the address of its web console, with a
# token made for the run. talvexd and the simulator are stopped by their
# PIDs however the tour ends.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh cmake ninja-build g++ gcc libgtest-dev libgmock-dev \
    libcli11-dev nlohmann-json3-dev libsqlite3-dev libtomlplusplus-dev libmosquitto-dev libcpp-httplib-dev \
    libssl-dev pkg-config curl
echo "Building talvex-sim, talvexctl and talvexd (build/linux) ..."
cmake --preset linux > /dev/null
cmake --build --preset linux --target talvex-sim talvexctl talvexd

tools=build/linux/tools
# shellcheck source=simulator.sh
source scripts/simulator.sh
# shellcheck source=gateway.sh
source scripts/gateway.sh
# Ctrl-C ends the tour, not only the command that is running.
trap 'exit 130' INT TERM

if [ -t 1 ]; then
    bold=$(printf '\033[1m') plain=$(printf '\033[0m')
else
    bold='' plain=''
fi

section() {
    printf '\n%s== %s ==%s\n' "$bold" "$1" "$plain"
}

# Shows a talvexctl command line, then its output indented, then its exit
# status when that is not 0.
ctl() {
    local status=0
    printf '%s$ talvexctl %s%s\n' "$bold" "$*" "$plain"
    "$tools/talvexctl" "$@" 2>&1 | sed 's/^/    /' || status=${PIPESTATUS[0]}
    if [ "$status" -ne 0 ]; then
        echo "    (exit status $status)"
    fi
}

# One controller on a free loopback port, one on a pty reached through a
# fixed name; a person passes the portal every 0.7 s.
start_simulator "$tools/talvex-sim" --tcp 127.0.0.1:0 --pty --link "$work/ttyPORTAL" \
    --interval 700
port=$(awk '$1 == "listening" && $3 == "tcp" { print $5 }' "$work/sim.out")
tcp=(--net "127.0.0.1:$port")
pty=(--device "$work/ttyPORTAL")

section "Simulator"
echo "talvex-sim (PID $sim) plays controller 1 on 127.0.0.1:$port"
echo "and controller 2 on the pty $(awk '$3 == "pty" { print $4 }' "$work/sim.out"), linked as $work/ttyPORTAL."

section "Identity: who answers, over TCP and over the serial line"
ctl "${tcp[@]}" info
ctl "${pty[@]}" info
ctl "${pty[@]}" reader

section "Clock: set it to this computer's time, read it back"
ctl "${tcp[@]}" clock set
ctl "${tcp[@]}" clock get

section "Configuration: seven bytes, written and read back"
ctl "${pty[@]}" config get
ctl "${pty[@]}" config set 1 2 0 10 5 0 1
ctl "${pty[@]}" config get

section "Statistics: people and items counted so far"
echo "The simulator keeps (people in, items in), (people out, items out), (tags read, EAS alarms)."
ctl "${tcp[@]}" stats get

section "Tag and EAS messages: read the oldest, acknowledge it, read the next"
echo "A tag message's head: channel, direction (1 in, 2 out), pass number (2 bytes), item index"
echo "(0 is the person), item count; with flag 1 the item's 12-byte product code follows."
echo "An EAS message: direction, pass number (2 bytes), item index, the six clock bytes."
ctl "${tcp[@]}" tag
ctl "${tcp[@]}" ack
ctl "${tcp[@]}" tag
ctl "${tcp[@]}" eas
ctl "${tcp[@]}" ack

section "Watching the portal: every message printed and acknowledged"
ctl "${pty[@]}" watch --count 8

section "Active mode: the controller sends its messages unasked"
ctl "${tcp[@]}" mode 1
ctl "${tcp[@]}" active --seconds 2
ctl "${tcp[@]}" mode 0

section "Statistics cleared"
ctl "${tcp[@]}" stats clear
ctl "${tcp[@]}" --json stats get

section "When no controller answers"
ctl --net 127.0.0.1:1 info

section "The gateway: talvexd on the same controller"
echo "talvexd keeps the store and a JSON Lines file in a scratch folder, with an API"
echo "token made at random for this run. Each message is committed to the store"
echo "before it is acknowledged."
start_gateway build/linux/gateway/talvexd "127.0.0.1:$port"
for _ in $(seq 200); do
    [ "$(cat "$gateway_dir/events.jsonl" 2> /dev/null | wc -l)" -ge 6 ] && break
    kill -0 "$gateway" 2> /dev/null || break
    sleep 0.05
done
echo "talvexd (PID $gateway) logs one line per event:"
sed 's/^/    /' "$gateway_dir/talvexd.log"
echo "The first events it forwarded, as CloudEvents:"
head -n 3 "$gateway_dir/events.jsonl" | sed 's/^/    /'
echo "    ... $(wc -l < "$gateway_dir/events.jsonl") events so far"
echo "The portals' states, from the HTTP API on loopback:"
printf '%s$ curl http://%s/api/v1/portals%s\n' "$bold" "$http" "$plain"
curl -s "http://$http/api/v1/portals" | sed 's/^/    /'
echo
echo "The metrics for Prometheus are at http://$http/metrics, for instance:"
curl -s "http://$http/metrics" |
    grep -E '^talvexd_(events_received_total|events_delivered_total|link_up|dropped_total)' |
    sed 's/^/    /'

section "The web console"
echo "The console is at http://$http/console/ while this tour runs: log in with no"
echo "user name and the token in $token_file"
# A person at the terminal gets the time to look; a script goes on.
if [ -t 0 ] && [ -t 1 ]; then
    read -r -p "Press Enter to stop talvexd and the simulator. " _ || true
fi
stop_gateway

section "Done"
echo "Stopping talvex-sim (PID $sim)."
