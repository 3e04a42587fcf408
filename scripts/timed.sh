# Sourced by the test scripts: `timed COMMAND...` runs the command and then
# says how long it took and how much processor time it used, so that every
# step of a run shows its share of CI's time limit, and what it would take on
# a machine with fewer cores. Under `set -e` a failing step ends the script,
# as it would without the helper (called in an `||` list, a shell function
# would lose `set -e` inside it).
timed() {
    local step="$*"
    local TIMEFORMAT="== ${step//%/%%} took %0R s (processor: %0U s user, %0S s system)"
    time "$@"
}
