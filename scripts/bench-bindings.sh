#!/usr/bin/env bash
# Benchmarks the Python binding against raw ctypes and C over loopback TCP to
# talvex-sim; prints figures, asserts nothing. Needs the Linux build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh gcc python3
linux="$PWD/build/linux"
[ -e "$linux/libTalvex.so.1" ] || { cmake --preset linux && cmake --build --preset linux --target Talvex talvex-sim; }
out="$PWD/build/bindings"
mkdir -p "$out"
cc -O2 -Wall -Wextra -Werror -Iinclude -o "$out/c_exchange" bindings/python/bench/c_exchange.c \
    -L"$linux" -l:libTalvex.so.1
coproc SIM { exec "$linux/tools/talvex-sim" --tcp 127.0.0.1:0 --interval 0; }
trap 'kill "$SIM_PID"' EXIT
while read -r word _ medium _ port <&"${SIM[0]}"; do
    [ "$word" = ready ] && break
    [ "$medium" = tcp ] && sim_port=$port
done
c_us=$(LD_LIBRARY_PATH="$linux" "$out/c_exchange" 127.0.0.1 "$sim_port" 3000)
TALVEX_LIBRARY="$linux/libTalvex.so.1" PYTHONPATH=bindings/python PYTHONDONTWRITEBYTECODE=1 \
    /usr/bin/python3 bindings/python/bench/overhead.py 127.0.0.1 "$sim_port" "$c_us"
TALVEX_LIBRARY="$linux/libTalvex.so.1" PYTHONPATH=bindings/python PYTHONDONTWRITEBYTECODE=1 \
    /usr/bin/python3 bindings/python/bench/open_beside_calls.py 127.0.0.1 "$sim_port"
