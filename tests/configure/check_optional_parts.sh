#!/usr/bin/env bash
# Usage: check_optional_parts.sh SOURCE_DIR C_COMPILER CXX_COMPILER
# Configures the tree in scratch folders with one dependency hidden at a
# time: a part left at AUTO turns itself off with one line naming its option
# and the Debian packages, a part asked for with ON stops the configure with
# the same names, and OFF says nothing.
set -euo pipefail
source=$1 cc=$2 cxx=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
case_number=0

# expect NAME EXIT PATTERN CMAKE_ARGS...: the configure exits with EXIT (0 or
# 1) and its output matches PATTERN, or, for an empty PATTERN, holds no line
# about any optional part.
expect() {
    local name=$1 exit_wanted=$2 pattern=$3
    shift 3
    case_number=$((case_number + 1))
    local log=$work/$case_number.log exit_got=0
    cmake -S "$source" -B "$work/$case_number" -G Ninja -DCMAKE_C_COMPILER="$cc" \
        -DCMAKE_CXX_COMPILER="$cxx" -DTALVEX_BUILD_TESTS=OFF -DTALVEX_BUILD_TOOLS=OFF \
        -DTALVEX_BUILD_BENCHMARKS=OFF "$@" > "$log" 2>&1 || exit_got=1
    local matched=0
    if [ -n "$pattern" ]; then
        grep -Eq "$pattern" < <(tr -s ' \n' ' ' < "$log") && matched=1
    else
        grep -Eq 'TALVEX_BUILD_[A-Z_]+ is' "$log" || matched=1
    fi
    if [ "$exit_got" != "$exit_wanted" ] || [ "$matched" != 1 ]; then
        echo "$name: exit $exit_got (wanted $exit_wanted), output:"
        cat "$log"
        status=1
    else
        echo "$name: ok"
    fi
    rm -rf "${work:?}/$case_number"
}

expect benchmarks_auto_without_benchmark 0 \
    'TALVEX_BUILD_BENCHMARKS is off: install the Debian packages libbenchmark-dev' \
    -DTALVEX_BUILD_BENCHMARKS=AUTO -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
expect benchmarks_on_without_benchmark 1 \
    'TALVEX_BUILD_BENCHMARKS is ON, but what it needs is missing: install the Debian packages libbenchmark-dev' \
    -DTALVEX_BUILD_BENCHMARKS=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
expect benchmarks_off_without_benchmark 0 '' \
    -DTALVEX_BUILD_BENCHMARKS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
expect tools_auto_without_cli11 0 \
    'TALVEX_BUILD_TOOLS is off: install the Debian packages libcli11-dev nlohmann-json3-dev' \
    -DTALVEX_BUILD_TOOLS=AUTO -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON
expect tools_on_without_json 1 \
    'TALVEX_BUILD_TOOLS is ON, but what it needs is missing: install the Debian packages libcli11-dev nlohmann-json3-dev' \
    -DTALVEX_BUILD_TOOLS=ON -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON
expect tests_auto_without_googletest 0 \
    'TALVEX_BUILD_TESTS is off: install the Debian packages libgtest-dev libgmock-dev' \
    -DTALVEX_BUILD_TESTS=AUTO -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
exit $status
