#!/usr/bin/env bash
# Usage: fuzz.sh [SECONDS]
# Builds the fuzz targets (preset "fuzz": clang, ASan and UBSan), writes their
# seed corpora from the command table and runs each target for SECONDS
# (default 600), all at once. Prints each target's executions and coverage;
# fails when one found a fault, whose input stays in build/asan/fuzz-findings
# for a unit test to take over.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
scripts/ensure-packages.sh libcpp-httplib-dev libssl-dev libsqlite3-dev libtomlplusplus-dev libmosquitto-dev pkg-config cmake ninja-build clang-14 libclang-rt-14-dev libgtest-dev \
    libgmock-dev libcli11-dev nlohmann-json3-dev
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz

tree=build/asan
work=$tree/fuzz-work
rm -rf "$work"
mkdir -p "$work" "$tree/fuzz-findings"
"$tree/fuzz/talvex_corpus_seeds" "$work/seeds"
targets=(reply probe active_data sim_frame)
fuzz() {
    local target=$1 corpus=$work/$1
    mkdir -p "$corpus"
    "$tree/fuzz/talvex_${target}_fuzz" "$corpus" "$work/seeds/$target" \
        -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$tree/fuzz-findings/${target}-" > "$work/$target.log" 2>&1
}
pids=()
for target in "${targets[@]}"; do
    fuzz "$target" &
    pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    log=$work/$target.log
    if ! wait "${pids[$i]}"; then
        tail -n 60 "$log"
        echo "fuzz: talvex_${target}_fuzz found a fault" >&2
        failed=1
        continue
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
    echo "fuzz: talvex_${target}_fuzz ${seconds}s, ${runs} executions, ${coverage}," \
        "corpus $(find "$work/$target" -type f | wc -l) inputs"
done
exit "$failed"
