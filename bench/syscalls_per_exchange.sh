#!/usr/bin/env bash
# System calls per TCP exchange: the library's GetControllerInfo beside the
# raw write/read round trip over the same bytes, counted by strace on the
# benchmark's own thread (the answering controller runs on another one).
# Prints one line per case: calls per exchange, and the calls seen.
#   bench/syscalls_per_exchange.sh [path of talvex_link_bench]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh strace
bench=${1:-build/linux/bench/talvex_link_bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The calls an exchange may make; start-up and the benchmark's own
# bookkeeping use others.
calls='poll,ppoll,select,pselect6,recvfrom,recvmsg,sendto,sendmsg,read,write,sched_yield,ioctl,setsockopt'
for name in GetControllerInfo raw_round_trip; do
    strace -f -qq -o "$work/$name" -e trace="$calls" \
        "$bench" --benchmark_filter="^tcp/$name/8\$" --benchmark_min_time=0.3 > /dev/null 2>&1
    main=$(awk 'NR == 1 { print $1 }' "$work/$name")
    awk -v pid="$main" '$1 == pid' "$work/$name" > "$work/$name.main"
    # One 5-byte command frame goes out per exchange.
    exchanges=$(grep -cE '^[0-9]+ +(sendto|write)\([0-9]+, "[^"]*", 5' "$work/$name.main" || true)
    total=$(grep -cE '^[0-9]+ +[a-z_0-9]+\(' "$work/$name.main" || true)
    kinds=$(grep -E '^[0-9]+ +[a-z_0-9]+\(' "$work/$name.main" |
        sed -E 's/^[0-9]+ +([a-z_0-9]+)\(.*/\1/' | sort | uniq -c |
        sort -rn | awk '{ printf "%s%s %s", sep, $2, $1; sep = ", " }')
    awk -v n="$name" -v t="$total" -v e="$exchanges" -v k="$kinds" \
        'BEGIN { printf "%-18s %.2f calls per exchange over %d exchanges (%s)\n", n, t / e, e, k }'
done
