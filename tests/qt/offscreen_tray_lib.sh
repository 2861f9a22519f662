# Shared by the suites that run the real tray on Qt's offscreen platform on a
# private session bus of their own (tray_libraries_test.sh,
# tray_signals_test.sh, tray_kept_test.sh, lamp_return_test.sh). Source it
# first thing, with the suite's arguments: it runs the suite again under
# dbus-run-session (at most SECONDS, the variable offscreen_tray_timeout,
# default 300), then gives it a scratch folder gone at exit with the program
# it started (its pid in $pid), the configuration, runtime and state folders
# in it, and tests/checks.sh.
# shellcheck source=private_bus.sh
. "$(dirname "${BASH_SOURCE[0]}")/private_bus.sh"
on_private_bus "${offscreen_tray_timeout:-300}" dbus-run-session -- "$@"

# shellcheck source=../checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"

work=$(mktemp -d "/tmp/$(basename "$0" .sh).XXXXXX")
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES=qt.core.qobject.connect=false
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run XDG_STATE_HOME=$work/state
mkdir -p "$XDG_CONFIG_HOME/tavirel"
mkdir -m 700 "$XDG_RUNTIME_DIR"
