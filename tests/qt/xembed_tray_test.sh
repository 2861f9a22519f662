#!/usr/bin/env bash
# The tray program as a user meets it: a real X server (Xvfb), a real XEmbed
# tray (trayer), real presses and clicks (xdotool) and the picture read back
# from screenshots (imagemagick). No session bus: a StatusNotifierWatcher on
# one would switch Qt to D-Bus and the icon would never reach trayer.
#
# Usage: xembed_tray_test.sh [--emulated-lamp WITH_EMULATED_LAMP] PROGRAM [MENU_SCREENSHOT.png]
# With --emulated-lamp, PROGRAM is the installed program on the real hidapi,
# run against a lamp that umockdev emulates. Without, PROGRAM is the test
# build on the simulated lamp. Both append every report the lamp accepts to a
# log this script reads.
set -uo pipefail

with_emulated_lamp=
if [ "${1:-}" = --emulated-lamp ]; then with_emulated_lamp=$2; shift 2; fi
program=$1
menu_screenshot=${2:-}
pictures="$(cd "$(dirname "$0")/../../res/icons/png" && pwd)"

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=../checks.sh
. "$(dirname "$0")/../checks.sh"

# Polls a condition until it holds or the deadline (seconds) passes.
wait_for() {
    local deadline=$(($(date +%s%N) + $1 * 1000000000)); shift
    until "$@"; do
        (($(date +%s%N) >= deadline)) && return 1
        sleep 0.02
    done
}

unset DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
report_log="$work/reports"
: >"$report_log"
# The expected reports below are those of a lamp with layout word 0 (red 0x02),
# the emulated lamp's default; the simulated one is told so.
[ -n "$with_emulated_lamp" ] || export TAVIREL_REPORT_LOG="$report_log" TAVIREL_SIM_LAYOUT=0

Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 10 test -s "$work/display" || { echo "Xvfb did not start"; echo "0 passed, 1 failed"; exit 1; }
export DISPLAY=":$(cat "$work/display")"

tray_pid=
start_tray() {
    trayer --edge top --align right --widthtype pixel --width 120 --height 24 --SetDockType false \
        >/dev/null 2>&1 &
    tray_pid=$!
    pids+=("$tray_pid")
}

program_pid=   # the tray program itself
waited_pid=    # what this script started: the program, or the emulator running it
start_program() {
    if [ -n "$with_emulated_lamp" ]; then
        TMPDIR=/tmp "$with_emulated_lamp" --report-log "$report_log" -- "$program" \
            2>"$work/stderr" &
        waited_pid=$!
        pids+=("$waited_pid")
        program_pid=
        wait_for 10 program_started || return 1
        pids=("$program_pid" "${pids[@]}")  # ended before its emulator
    else
        "$program" 2>"$work/stderr" &
        waited_pid=$!
        program_pid=$waited_pid
        pids+=("$program_pid")
    fi
}
program_started() { program_pid=$(ps -o pid= --ppid "$waited_pid" | tr -d ' '); [ -n "$program_pid" ]; }

# The program's window that sits inside trayer's panel, if any.
docked_icon() {
    local trays window ancestor parent
    trays=" $(xdotool search --class trayer 2>/dev/null | tr '\n' ' ') "
    for window in $(xdotool search --onlyvisible --class tavirel 2>/dev/null); do
        ancestor=$window
        for _ in 1 2 3 4 5 6; do
            parent=$(xwininfo -tree -id "$ancestor" 2>/dev/null | awk '/Parent window id/{print $4}')
            [ -n "$parent" ] && [ "$parent" != 0x0 ] || break  # 0x0: past the root
            if [[ $trays == *" $((parent)) "* ]]; then echo "$window"; return 0; fi
            ancestor=$parent
        done
    done
    return 1
}
icon_docked() { icon=$(docked_icon); }
icon_gone() { ! docked_icon >/dev/null; }

# The open popup menu: the program's other visible window, tall enough.
menu_window() {
    local window
    for window in $(xdotool search --onlyvisible --class tavirel 2>/dev/null); do
        [ "$window" = "$icon" ] && continue
        eval "$(xdotool getwindowgeometry --shell "$window")"
        if ((HEIGHT > 100)); then menu=$window; menu_x=$X; menu_y=$Y; menu_w=$WIDTH; menu_h=$HEIGHT; return 0; fi
    done
    return 1
}
menu_closed() { ! menu_window; }

# Presses a mouse button on the icon; the menu must be open before the release.
press_icon() {
    local button=$1
    # At the icon's lower edge, so the menu opens below it and leaves it in view.
    xdotool mousemove --window "$icon" 11 21 mousedown "$button"
    wait_for 5 menu_window
    local opened=$?
    xdotool mouseup "$button"
    return $opened
}

# Rows of the open menu that carry text, top to bottom, as "first last" pixel
# rows: a clicked item is found by what is drawn, not by style metrics.
item_rows() {
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "$((menu_w - 8))x$((menu_h - 4))+$((menu_x + 4))+$((menu_y + 2))" +repage \
        -colorspace gray -threshold 50% -scale "1x$((menu_h - 4))!" -depth 8 txt:- |
        awk -F'[,:() ]+' 'NR > 1 { dark = ($4 < 255)
                                  if (dark && !inside) { first = $2; inside = 1 }
                                  if (!dark && inside) { print first + 2, $2 + 1; inside = 0 } }'
}

# Clicks the n-th menu item (1-based, separators not counted).
click_item() {
    local rows; rows=$(item_rows | sed -n "$1p")
    [ -n "$rows" ] || return 1
    local first=${rows% *} last=${rows#* }
    xdotool mousemove "$((menu_x + menu_w / 2))" "$((menu_y + (first + last) / 2))" click 1
}
# Dark pixels in the left margin of the n-th item, where a check mark goes.
margin_ink() {
    local rows; rows=$(item_rows | sed -n "$1p")
    [ -n "$rows" ] || return 1
    local first=${rows% *} last=${rows#* }
    convert "$work/screen.png" -crop "22x$((last - first + 1))+$((menu_x + 2))+$((menu_y + first))" +repage \
        -colorspace gray -threshold 50% -format '%[fx:round(w*h*(1-mean))]' info:
}

# Menu items (separators not counted).
GREEN_ON=1 RED_BLINK=5 YELLOW_ON=7 AUTO_OFF=11 CANCEL=15 TERMINATE=14 ABOUT=12

# Which of the five pictures the docked icon shows: the one that, laid on the
# panel's own background, differs from the screen in the fewest pixels.
picture() {
    eval "$(xdotool getwindowgeometry --shell "$icon")" || return 1
    [ -f "$pictures/lamp_off-$HEIGHT.png" ] || { echo "no $HEIGHT px picture to compare with" >&2; return 1; }
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/icon.png"
    local background; background=$(convert "$work/icon.png" -format '%[pixel:p{0,0}]' info:)
    local best= best_diff=999999 state diff candidate
    for state in off green red yellow no-lamp; do
        candidate="$work/candidate-$state-${HEIGHT}-${background//[^0-9]/_}.png"
        [ -f "$candidate" ] || convert -size "${WIDTH}x${HEIGHT}" "xc:$background" \
            "$pictures/lamp_$state-$HEIGHT.png" -composite "$candidate"
        diff=$(compare -metric AE -fuzz 15% "$work/icon.png" "$candidate" null: 2>&1)
        diff=${diff%%.*}
        [[ $diff =~ ^[0-9]+$ ]] || return 1
        if ((diff < best_diff)); then best=$state; best_diff=$diff; fi
    done
    echo "$best"
}
picture_is() { [ "$(picture)" = "$1" ]; }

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
exited_with() {
    local pid=$1 code=$2
    wait_for 5 bash -c "[[ \$(ps -o stat= -p $pid) == Z* ]] || ! kill -0 $pid 2>/dev/null" || return 1
    wait "$pid"
    [ $? -eq "$code" ]
}

# --- started before any tray: waits, says so once, docks when trayer comes
check "the program starts" start_program
check "without a tray the program says so on stderr and keeps running" \
    wait_for 5 grep -q "no system tray" "$work/stderr"
check "  ... and is still running" kill -0 "$program_pid"
start_tray
check "the icon docks in trayer when trayer starts after the program" wait_for 10 icon_docked
check "the start-up probe finds the lamp and sends nothing" no_reports_since 0
check "  ... picture Off" wait_for 5 picture_is off

# --- left press: the menu opens on the press; its items are all there
check "a left press opens the menu before the button is released" press_icon 1
fifteen_items() { (($(item_rows | wc -l) == 15)); }
check "the menu shows fifteen items" fifteen_items
n=$(report_count)
click_item $RED_BLINK
check "Red Blink sends the auto-off prefix, red on and red flashing" \
    lamp_got "$n" "101 20 7 0|102 12 0 7|102 12 2 0|102 20 0 2"
check "  ... and the picture turns red" wait_for 5 picture_is red

# --- right press: Qt opens the same menu itself
check "a right press opens the menu before the button is released" press_icon 3
if [ -n "$menu_screenshot" ]; then
    item_rows >/dev/null  # takes the screenshot
    convert "$work/screen.png" -crop "$((640 - menu_x + 24))x$((menu_y + menu_h + 16))+$((menu_x - 24))+0" +repage \
        "$menu_screenshot"
fi
n=$(report_count)
click_item $GREEN_ON
check "Green On sends the auto-off prefix, stop flashing and green on" \
    lamp_got "$n" "101 20 7 0|102 12 0 7|102 20 1 0|102 12 1 0"
check "  ... and the picture turns green" wait_for 5 picture_is green

# --- Auto Off off: the check mark goes, the next On goes without the prefix
press_icon 1 && checked_ink=$(margin_ink $AUTO_OFF) && click_item $AUTO_OFF && wait_for 5 menu_closed
n=$(report_count)
press_icon 3 && unchecked_ink=$(margin_ink $AUTO_OFF)
check "Auto Off is drawn checked at start and unchecked after choosing it" \
    test "${checked_ink:-0}" -gt "${unchecked_ink:-0}"
click_item $YELLOW_ON
check "after Auto Off, Yellow On sends only its own two packets" lamp_got "$n" "102 20 4 0|102 12 4 0"
check "  ... and the picture turns yellow" wait_for 5 picture_is yellow

# --- Cancel does nothing; a further press proves its click was handled
n=$(report_count)
press_icon 1 && click_item $CANCEL && wait_for 5 menu_closed
press_icon 1 && click_item $ABOUT
check "Cancel sends nothing" no_reports_since "$n"
check "  ... and keeps the picture" wait_for 5 picture_is yellow

# --- About opens a box without touching the lamp
about_open() { xdotool search --onlyvisible --name '^Tavirel2$' >/dev/null 2>&1; }
check "About opens the box captioned Tavirel2" wait_for 5 about_open
# No window manager here to give it focus: hand it over directly.
about=$(xdotool search --onlyvisible --name '^Tavirel2$' | head -1)
xdotool windowfocus --sync "$about" key Return
check "  ... which closes with its button" wait_for 5 bash -c "! xdotool search --onlyvisible --name '^Tavirel2$' >/dev/null 2>&1"

# --- the tray restarts: the icon docks again
kill "$tray_pid"
wait "$tray_pid" 2>/dev/null
check "the icon goes with the tray" wait_for 5 icon_gone
start_tray
check "the icon docks again when the tray restarts" wait_for 10 icon_docked
check "  ... still showing yellow" wait_for 5 picture_is yellow

# --- Terminate: red off, icon removed, program ends
n=$(report_count)
press_icon 3 && click_item $TERMINATE
check "Terminate switches red off" lamp_got "$n" "102 20 2 0|102 12 0 2"
check "  ... removes the icon" wait_for 5 icon_gone
check "  ... and ends the program" exited_with "$waited_pid" 0

# --- logout: SIGTERM ends the program, icon removed, lamp untouched
start_program
check "a new start docks the icon" wait_for 10 icon_docked
n=$(report_count)
kill -TERM "$program_pid"
check "SIGTERM ends the program cleanly" exited_with "$waited_pid" 0
check "  ... with the icon removed" wait_for 5 icon_gone
check "  ... and the lamp untouched" no_reports_since "$n"

finish_checks
