# Sourced after simulator.sh by the scripts that run talvexd beside the
# simulator. start_gateway writes talvexd a configuration and an API token of
# its own into $work/gateway, starts it, waits until its HTTP listener
# answers and keeps its PID in $gateway and its address in $http; the EXIT
# trap stops talvexd, then the simulator, each by its PID.
gateway=''
http=''
gateway_dir="$work/gateway"
token_file="$gateway_dir/api-token"

# SIGTERM lets talvexd finish its commits.
stop_gateway() {
    if [ -n "$gateway" ]; then
        kill -TERM "$gateway" 2> /dev/null || true
        wait "$gateway" 2> /dev/null || true
        gateway=''
    fi
}
trap 'stop_gateway; stop_simulator' EXIT

# Usage: start_gateway TALVEXD_PATH HOST:PORT
# The store, the JSON Lines file (events.jsonl), the token and talvexd's
# stdout (talvexd.out) and log (talvexd.log) are in $gateway_dir.
start_gateway() {
    mkdir -p "$gateway_dir"
    # A fresh random token for each run: talvexd knows no default one.
    (umask 077 && od -An -N24 -tx1 /dev/urandom | tr -d ' \n' > "$token_file" && echo >> "$token_file")
    cat > "$gateway_dir/talvexd.toml" << EOF
[gateway]
site = "demo"
id = "gw1"

[store]
path = "$gateway_dir/talvexd.db"

[[outputs.jsonl]]
path = "$gateway_dir/events.jsonl"

[http]
listen = "127.0.0.1:0"
token_file = "$token_file"

[[portal]]
id = "p1"
net = "$2"
EOF
    "$1" --config "$gateway_dir/talvexd.toml" > "$gateway_dir/talvexd.out" \
        2> "$gateway_dir/talvexd.log" &
    gateway=$!
    for _ in $(seq 600); do
        http=$(awk '$1 == "listening" && $2 == "http" { print $3 ":" $4 }' "$gateway_dir/talvexd.out")
        if [ -n "$http" ] && curl -sf -o /dev/null "http://$http/healthz"; then
            return 0
        fi
        kill -0 "$gateway" 2> /dev/null || { cat "$gateway_dir/talvexd.log" >&2; return 1; }
        sleep 0.05
    done
    echo "talvexd did not answer" >&2
    return 1
}
