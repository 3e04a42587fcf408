# Sourced by the test scripts: `timed COMMAND...` runs the command and then
# says how long it took, so that every step of a run shows its share of CI's
# time limit. Under `set -e` a failing step ends the script, as it would
# without the helper (called in an `||` list, a shell function would lose
# `set -e` inside it).
timed() {
    local started=$SECONDS
    "$@"
    echo "== $* took $((SECONDS - started)) s"
}
