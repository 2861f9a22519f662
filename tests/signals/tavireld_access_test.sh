#!/usr/bin/env bash
# tavireld run as a user of its own, as a service with nobody logged in runs
# it, against a lamp whose node opens for root alone (before the udev rule):
# it says once that it may not open the lamp, with the fix, and nothing
# more while that holds; once the node is the group's (the rule's group
# line), a member opens it, shows the feed's verdict and says so once; a
# user outside the group still may not.
#
# Usage (through feed_server.py): tavireld_access_test.sh WITH_EMULATED_LAMP TAVIRELD
set -uo pipefail
with_emulated_lamp=$1
tavireld=$2
. "$(dirname "$0")/tavireld_scratch.sh"

# The user plays "nobody"; the group is one no user of this machine is in.
user=65534
group=4711
cat >"$work/config/tavirel/signals.toml" <<TOML
[[feed]]
name = "ci"
url = "$TAVIREL_FEED_HTTP/failing.xml"
interval = "60s"
TOML
chmod -R a+rX "$work"
mkdir -m 777 "$work/home"
report_log=$work/reports
: >"$report_log"
chmod 666 "$report_log"

# run NAME SETPRIV-GROUPS...: tavireld as the user, with the lamp root-only
# until SIGUSR1; its log in $work/NAME.
run() {
    local name=$1; shift
    HOME=$work/home XDG_CONFIG_HOME=$work/config TMPDIR=/tmp \
        "$with_emulated_lamp" --root-only --group-on-usr1 "$group" --report-log "$report_log" -- \
        setpriv --reuid="$user" --regid="$user" "$@" "$tavireld" 2>"$work/$name" &
    pid=$!
}
# setpriv becomes tavireld: the emulation's one child.
stop() {
    kill -TERM "$(ps -o pid= --ppid "$pid" | tr -d ' ')"
    wait "$pid"
    local status=$?
    pid=
    return $status
}
fix="install the udev rule: lampctl --udev-rule | sudo tee /etc/udev/rules.d/70-tavirel-lamp.rules, then replug the lamp (the lampctl package installs it); with nobody logged in, add the program's user to the group tavirel"
denied="tavireld: cannot open the lamp at /dev/hidraw0: permission denied; $fix"
said() { grep -cxF "$2" "$work/$1"; }
said_once() { [ "$(said "$1" "$2")" = 1 ]; }
red_on="101 20 7 0|102 12 0 7|102 20 2 0|102 12 2 0"

run member --groups="$group"
check "a member of the group, the node root's alone: the no-access line with the fix" \
    wait_for 10 said_once member "$denied"
# The feed is read meanwhile: its verdict is kept for the lamp.
check "  ... the feed's verdict is taken" wait_for 10 grep -q "showing red-on for feed:ci" "$work/member"
check "  ... nothing reached the lamp" test -z "$(reports)"
kill -USR1 "$pid"
check "the node given to the group: it opens the lamp and shows the feed's red" \
    wait_for 10 bash -c "[ \"\$(cut -d' ' -f1-4 '$report_log' | paste -sd '|')\" = '$red_on' ]"
check "  ... and says once that the lamp answers" wait_for 5 said_once member "tavireld: the lamp answers"
check "  ... the no-access line was said once in all" said_once member "$denied"
check "SIGTERM ends it: exit 0" stop

: >"$report_log"
run outsider --clear-groups
check "a user outside the group: the no-access line" wait_for 10 said_once outsider "$denied"
kill -USR1 "$pid"
check "  ... the node given to the group: heard of" \
    wait_for 5 grep -q "lamps opened to the group $group" "$work/outsider"
# It looks again after each change (hid/lamp_watch.h), and each look finds
# the same refusal: said no second time.
sleep 1
check "  ... still refused, not said again" said_once outsider "$denied"
check "  ... nothing reached the lamp" test -z "$(reports)"
check "  ... SIGTERM ends it: exit 0" stop

if ((failed > 0)); then cat "$work/member" "$work/outsider"; fi
finish_checks
