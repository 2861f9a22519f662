#!/usr/bin/env bash
# The tray program as a user meets it: a real X server (Xvfb), a real XEmbed
# tray (trayer), real presses and clicks (xdotool) and the picture read back
# from screenshots (imagemagick). No session bus, so Qt keeps to XEmbed
# (sni_tray_test.sh covers the StatusNotifierItem side).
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

# shellcheck source=tray_test_lib.sh
. "$(dirname "$0")/tray_test_lib.sh"

unset DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM
start_xvfb
picture() { docked_picture; }

# --- started before any tray: waits, says so once, docks when trayer comes
check "the program starts" start_program
check "without a tray the program says so on stderr and keeps running" \
    wait_for 5 grep -q "no system tray" "$work/stderr"
check "  ... and is still running" kill -0 "$program_pid"
start_trayer
check "the icon docks in trayer when trayer starts after the program" wait_for 10 icon_docked
check "the start-up probe finds the lamp and sends nothing" no_reports_since 0
check "  ... picture Off" wait_for 5 picture_is off

# --- left press: the menu opens on the press; its items are all there
check "a left press opens the menu before the button is released" press_icon 1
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
stop_trayer
check "the icon goes with the tray" wait_for 5 icon_gone
start_trayer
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
