# Shared by the tray program's suites under Xvfb (xembed_tray_test.sh,
# sni_tray_test.sh, on_air_test.sh, the hand-over test): a throw-away work
# directory, processes ended by pid, the program on the emulated or simulated
# lamp with its report log, the open menu found and clicked by what is drawn,
# the picture read from the screen, and a StatusNotifier watcher and host with
# the questions a panel asks. Source it after setting with_emulated_lamp and
# program (and, if the emulator or the program needs more words, the arrays
# emulator_options and program_options, before start_program); it sources
# tests/checks.sh and tray_screen.sh.
#

pictures="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../res/icons/png" && pwd)"

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=../checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"

# shellcheck source=tray_screen.sh
. "$(dirname "${BASH_SOURCE[0]}")/tray_screen.sh"
# shellcheck source=tray_menu.sh
. "$(dirname "${BASH_SOURCE[0]}")/tray_menu.sh"

export XDG_RUNTIME_DIR="$work/run"
# What the program keeps for its next start, in the work directory alone.
export XDG_STATE_HOME="$work/state"
mkdir -m 700 "$XDG_RUNTIME_DIR"
report_log="$work/reports"
: >"$report_log"
# The suites' expected reports are those of a lamp with layout word 0 (red
# 0x02), the emulated lamp's default; the simulated one is told so.
[ -n "$with_emulated_lamp" ] || export TAVIREL_REPORT_LOG="$report_log" TAVIREL_SIM_LAYOUT=0

# An X server of its own, on the display number it picks.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    pids+=($!)
    wait_for 10 test -s "$work/display" || { echo "Xvfb did not start"; echo "0 passed, 1 failed"; exit 1; }
    export DISPLAY=":$(cat "$work/display")"
}

program_pid=   # the tray program itself
waited_pid=    # what this script started: the program, or the emulator running it
start_program() {
    if [ -n "$with_emulated_lamp" ]; then
        TMPDIR=/tmp "$with_emulated_lamp" --report-log "$report_log" \
            ${emulator_options[@]+"${emulator_options[@]}"} -- \
            "$program" ${program_options[@]+"${program_options[@]}"} 2>"$work/stderr" &
        waited_pid=$!
        pids+=("$waited_pid")
        program_pid=
        wait_for 10 program_started || return 1
        pids=("$program_pid" "${pids[@]}")  # ended before its emulator
    else
        "$program" ${program_options[@]+"${program_options[@]}"} 2>"$work/stderr" &
        waited_pid=$!
        program_pid=$waited_pid
        pids+=("$program_pid")
    fi
}
program_started() { program_pid=$(ps -o pid= --ppid "$waited_pid" | tr -d ' '); [ -n "$program_pid" ]; }

exited_with() {
    local pid=$1 code=$2
    wait_for 5 bash -c "[[ \$(ps -o stat= -p $pid) == Z* ]] || ! kill -0 $pid 2>/dev/null" || return 1
    wait "$pid"
    [ $? -eq "$code" ]
}

picture_is() { [ "$(picture)" = "$1" ]; }  # picture: defined by each suite

report_count() { wc -l <"$report_log"; }
# Lines are "id command low high length"; the expectations name the packets.
reports_since() { tail -n "+$(($1 + 1))" "$report_log" | cut -d' ' -f1-4 | paste -sd '|'; }
no_reports_since() { (($(report_count) == $1)); }
count_reaches() { (($(report_count) >= $1)); }
# Waits for the lamp to have the given reports after the first n.
lamp_got() {
    local before=$1 expected=$2 count
    count=$(awk -F'|' '{print NF}' <<<"$expected")
    wait_for 5 count_reaches $((before + count)) && [ "$(reports_since "$before")" = "$expected" ]
}

# --- XEmbed: trayer as the tray, the icon as the program's window inside it
tray_pid=
start_trayer() {
    trayer --edge top --align right --widthtype pixel --width 120 --height 24 --SetDockType false \
        >/dev/null 2>&1 &
    tray_pid=$!
    pids+=("$tray_pid")
}
stop_trayer() { kill "$tray_pid"; wait "$tray_pid" 2>/dev/null; }

icon_docked() { icon=$(docked_icon); }
icon_gone() { ! docked_icon >/dev/null; }


# --- StatusNotifierItem: a real watcher and host on the session bus, and
# what a panel would ask the program's item (sni_probe.py)
sni() { /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/sni_probe.py" "$@"; }

watcher_pid=
# The watcher takes its bus name before it exports its object, and a host
# that asks it in between gives up for good; so a host is started once the
# watcher answers (start_watcher waits for that, bounded; false if it never
# does).
watcher_up() { gdbus introspect --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher >/dev/null 2>&1; }
start_watcher() {
    status-notifier-watcher >>"$work/watcher.log" 2>&1 &
    watcher_pid=$!
    pids+=("$watcher_pid")
    wait_for 10 watcher_up
}
# The host draws a 24 px bar across the top, icons at its right end.
bar_colour='#336699'
host_pid=
start_host() {
    gtk-sni-tray-standalone --top --end --size 24 --color "$bar_colour" >>"$work/host.log" 2>&1 &
    host_pid=$!
    pids+=("$host_pid")
}
stop() { kill "$1"; wait "$1" 2>/dev/null; }
host_registered() {
    [ "$(gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
        -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered \
        2>/dev/null)" = "(<true>,)" ]
}

# The program's item: the bus name it registered with the watcher, if it did
# so from the program's own process.
item=
item_registered() {
    local name
    for name in $(sni items 2>/dev/null | cut -d' ' -f1); do
        [ "$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
            -m org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null)" = "(uint32 $program_pid,)" ] &&
            { item=$name; return 0; }
    done
    return 1
}
props_are() { [ "$(sni props "$item" | grep -E "^($1)=")" = "$2" ]; }
pixmaps_are() { sni pixmaps "$item" "$pictures" "lamp_$1" >"$work/pixmaps" || { cat "$work/pixmaps"; return 1; }; }
