# Sourced by the scripts that run talvex-sim in the background. It makes a
# scratch folder $work; start_simulator runs the simulator with its output
# there, waits for its "ready" line and keeps its PID in $sim; the EXIT trap
# stops it by that PID and removes $work.
work=$(mktemp -d)
sim=''
stop_simulator() {
    if [ -n "$sim" ]; then
        kill -TERM "$sim" 2> /dev/null || true
        wait "$sim" 2> /dev/null || true
    fi
    rm -rf "$work"
}
trap stop_simulator EXIT

# Usage: start_simulator SIM_PATH [OPTIONS...]
# Its listening lines are in $work/sim.out, its log in $work/sim.log.
start_simulator() {
    "$@" > "$work/sim.out" 2> "$work/sim.log" &
    sim=$!
    for _ in $(seq 200); do
        grep -qx ready "$work/sim.out" && return 0
        kill -0 "$sim" 2> /dev/null || { cat "$work/sim.log" >&2; return 1; }
        sleep 0.05
    done
    echo "talvex-sim did not get ready" >&2
    return 1
}
