# Shared by the tray suites that want a session bus of their own (a real
# tray, a StatusNotifier watcher or anything else of the desktop this runs on
# cannot answer there). Source it first thing and call
#   on_private_bus SECONDS TOOL... -- "$@"
# with the suite's own arguments: unless the suite already runs on its bus,
# it says which TOOL is missing (the suite fails), or runs the suite again
# under dbus-run-session with session-bus.conf (no services to activate),
# for at most SECONDS (0: as long as it takes), and exits with its status.
on_private_bus() {
    local seconds=$1 limit=()
    shift
    [ "${TAVIREL_PRIVATE_BUS_OF:-}" = "$0" ] && return 0
    while [ "$1" != -- ]; do
        command -v "$1" >/dev/null || { echo "missing $1: run scripts/setup-debian.sh"; echo "0 passed, 1 failed"; exit 1; }
        shift
    done
    shift
    ((seconds > 0)) && limit=(timeout "$seconds")
    TAVIREL_PRIVATE_BUS_OF=$0 ${limit[@]+"${limit[@]}"} dbus-run-session \
        --config-file="$(dirname "${BASH_SOURCE[0]}")/session-bus.conf" -- "$0" "$@" \
        2> >(grep -v 'Failed to set fd limit' >&2)
    exit
}
