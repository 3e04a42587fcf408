#!/usr/bin/env bash
# Usage: run_with_sim.sh SIM (tcp|pty) 'SIM OPTIONS' COMMAND...
# Starts talvex-sim with one controller on loopback TCP or on a pty, runs the
# example's COMMAND with the link option added at its end (COMMAND may start
# with an emulator such as wine64), and stops the simulator by its PID. The
# exit status is the example's.
set -euo pipefail
sim_path=$1 medium=$2 sim_options=$3
shift 3
# shellcheck source=../scripts/simulator.sh
source "$(dirname "$0")/../scripts/simulator.sh"

if [ "$medium" = tcp ]; then
    link_kind=(--tcp 127.0.0.1:0)
else
    link_kind=(--pty)
fi
# shellcheck disable=SC2086 # the options are words on purpose
start_simulator "$sim_path" "${link_kind[@]}" $sim_options

if [ "$medium" = tcp ]; then
    link=(--net "127.0.0.1:$(awk '$3 == "tcp" { print $5 }' "$work/sim.out")")
else
    link=(--device "$(awk '$3 == "pty" { print $4 }' "$work/sim.out")")
fi
"$@" "${link[@]}"
