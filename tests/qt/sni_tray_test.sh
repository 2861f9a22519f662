#!/usr/bin/env bash
# The tray program on a StatusNotifierItem panel, as most Linux desktops show
# tray icons: a private session bus (dbus-run-session with session-bus.conf,
# which starts no services), a real watcher (status-notifier-watcher) and a real
# host drawing the icons on Xvfb (gtk-sni-tray-standalone). The icon and its
# exported menu are read over D-Bus (sni_probe.py), the picture from screen
# pixels, the reports from the lamp's log; clicks are real where a user's
# would be.
#
# Usage: sni_tray_test.sh [--emulated-lamp WITH_EMULATED_LAMP] PROGRAM
# As xembed_tray_test.sh: with --emulated-lamp the installed program on the
# real hidapi drives a lamp umockdev emulates; without, PROGRAM is the test
# build on the simulated lamp.
set -uo pipefail

/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null || { echo "missing python3-dbus or python3-gi"; echo "0 passed, 1 failed"; exit 1; }
# shellcheck source=private_bus.sh
. "$(dirname "$0")/private_bus.sh"
on_private_bus 0 dbus-run-session gdbus status-notifier-watcher gtk-sni-tray-standalone -- "$@"

with_emulated_lamp=
if [ "${1:-}" = --emulated-lamp ]; then with_emulated_lamp=$2; shift 2; fi
program=$1

# shellcheck source=tray_test_lib.sh
. "$(dirname "$0")/tray_test_lib.sh"

unset QT_QPA_PLATFORM
export NO_AT_BRIDGE=1  # GTK would ask the bus for an accessibility service
start_xvfb

item_gone() { [ -z "$(sni items 2>/dev/null)" ]; }

# Where the host draws the icon: the only thing on the bar that is not bar.
# Sets icon_x (call it outside $(...)).
icon_x=
icon_drawn() {
    import -window root -crop 640x24+0+0 +repage "$work/bar.png"
    [ "$(convert "$work/bar.png" -format '%[hex:p{0,0}]' info:)" = "${bar_colour#\#}" ] || return 1
    local box; box=$(convert "$work/bar.png" -fuzz 2% -trim -format '%X %w' info: 2>/dev/null) || return 1
    local left=${box% *} width=${box#* }
    left=${left#+}
    ((width < 24)) || return 1
    icon_x=$((left + width / 2 - 12))
}
icon_not_drawn() { ! icon_drawn; }
picture() { icon_drawn && picture_at "$icon_x" 0 24; }

layout_is() { [ "$(sni layout "$item" | paste -sd '|')" = "$1" ]; }

expected_layout() {
    local auto_off=$1
    printf '%s|' "Green On" "Green Blink" "Green Off" - "Red On" "Red Blink" "Red Off" - \
        "Yelow On" "Yellow Blink" "Yellow Off" - "ALL OFF" "Auto Off [checkmark $auto_off]" - \
        "About" "Setup" "Terminate"
    printf 'Cancel'
}

# --- started before the panel: the icon appears once the host starts
check "the program starts" start_program
check "without a tray the program says so on stderr and keeps running" \
    wait_for 5 grep -q "no system tray" "$work/stderr"
check "the watcher comes up (no host yet)" start_watcher
check "  ... and the program keeps waiting" kill -0 "$program_pid"
start_host
check "the host registers with the watcher" wait_for 10 host_registered
host_up=$(date +%s%N)
check "once the host is up, the item registers with the watcher, from the same process" \
    wait_for 10 item_registered
echo "info: item registered $((($(date +%s%N) - host_up) / 1000000)) ms after the host (polled)"
check "the host draws the icon: the Off picture" wait_for 5 picture_is off
check "the start-up probe sent nothing" no_reports_since 0

# --- what a panel reads
check "Title is Tavirel" props_are Title "Title=Tavirel"
check "the tooltip is Varnor Lamp Ctrl" props_are ToolTip "ToolTip=Varnor Lamp Ctrl"
check "the icon pixmap is the Off picture at every size we ship (16 to 48)" pixmaps_are off
check "the exported menu: 19 entries in order, Auto Off checked" layout_is "$(expected_layout 1)"

# --- menu events as a panel sends them
n=$(report_count)
check "Event clicked on Red Blink answers with NewIcon" sni click "$item" "Red Blink"
check "  ... the lamp gets the auto-off prefix, red on and red flashing" \
    lamp_got "$n" "101 20 7 0|102 12 0 7|102 12 2 0|102 20 0 2"
check "  ... the icon pixmap is the red picture at every size" pixmaps_are red
check "  ... and the host draws it red" wait_for 5 picture_is red

n=$(report_count)
sni click "$item" "Auto Off" --no-new-icon
check "after Auto Off is chosen the menu shows it unchecked" wait_for 5 layout_is "$(expected_layout 0)"
check "  ... and the lamp got nothing" no_reports_since "$n"
check "Event clicked on Yelow On answers with NewIcon" sni click "$item" "Yelow On"
check "  ... and, Auto Off being off, sends only its own two packets" lamp_got "$n" "102 20 4 0|102 12 4 0"
check "  ... and the host draws it yellow" wait_for 5 picture_is yellow
sni click "$item" "Auto Off" --no-new-icon
check "choosing Auto Off again checks it" wait_for 5 layout_is "$(expected_layout 1)"

# --- a right click: the host draws the exported menu; a real click in it
open_host_menu() {
    icon_drawn || return 1
    xdotool mousemove "$((icon_x + 12))" 12 click 3
    wait_for 5 menu_window gtk-sni-tray-standalone
}
check "a right click opens the host's own menu" open_host_menu
check "  ... with fifteen items" fifteen_items
n=$(report_count)
click_item $GREEN_ON
check "a click on its Green On sends the prefix, stop flashing and green on" \
    lamp_got "$n" "101 20 7 0|102 12 0 7|102 20 1 0|102 12 1 0"
check "  ... and the host draws it green" wait_for 5 picture_is green
check "  ... as the icon pixmap says" pixmaps_are green

# --- a left click: the host calls Activate and the program opens its menu
icon=
open_program_menu() {
    icon_drawn || return 1
    xdotool mousemove "$((icon_x + 12))" 12 click 1
    wait_for 5 menu_window tavirel
}
check "a left click (Activate) opens the program's own menu" open_program_menu
check "  ... with fifteen items" fifteen_items
n=$(report_count)
click_item $RED_BLINK
check "a click on its Red Blink drives the lamp" lamp_got "$n" "101 20 7 0|102 12 0 7|102 12 2 0|102 20 0 2"
check "  ... and the host draws it red" wait_for 5 picture_is red

# --- ContextMenu, for hosts that ask the item to show its menu
context_menu_opens() { sni call "$item" ContextMenu 600 12 && wait_for 5 menu_window tavirel; }
n=$(report_count)
check "ContextMenu opens the program's own menu too" context_menu_opens
click_item $CANCEL
check "  ... where Cancel closes it" wait_for 5 menu_closed tavirel
check "  ... and the lamp got nothing" no_reports_since "$n"

# --- the host restarts, then the whole panel (watcher and host)
stop "$host_pid"
check "the icon goes with the host" wait_for 5 icon_not_drawn
start_host
check "the host restarted draws the icon again, still red" wait_for 10 picture_is red
stop "$host_pid"
stop "$watcher_pid"
check "with the watcher gone, nothing is registered" wait_for 5 item_gone
cp "$work/stderr" "$work/stderr.first"
# The item registers with a new watcher by itself; a host started meanwhile
# might read the watcher's list before the item is on it and hear of it
# never (this host listens for new items only once started), so it comes
# once the item is listed, as a panel started after the program finds it.
check "a new watcher: the item registers again, no host needed" start_watcher
check "  ... listed" wait_for 10 item_registered
start_host
check "  ... and a new host draws it red" wait_for 10 picture_is red

# --- Terminate from the menu: red off, the item leaves, the program ends
n=$(report_count)
sni click "$item" "Terminate" --no-new-icon
check "Terminate switches red off" lamp_got "$n" "102 20 2 0|102 12 0 2"
check "  ... the item leaves the watcher" wait_for 5 item_gone
check "  ... and the program exits 0" exited_with "$waited_pid" 0

# --- from an XEmbed tray to a StatusNotifier host: what the user set is kept
stop "$host_pid"
stop "$watcher_pid"
start_trayer
start_program
check "with only an XEmbed tray, a new start docks there" wait_for 10 icon_docked
n=$(report_count)
press_icon 1 && click_item $RED_BLINK
check "  ... Red Blink from its menu" lamp_got "$n" "101 20 7 0|102 12 0 7|102 12 2 0|102 20 0 2"
press_icon 1 && click_item $AUTO_OFF && wait_for 5 menu_closed
stop_trayer
check "the XEmbed tray gone: a watcher comes up" start_watcher
start_host
check "  ... and a host up: the item registers, from the same process" \
    wait_for 10 item_registered
check "  ... showing red, as before" wait_for 10 picture_is red
check "  ... with Auto Off still unchecked" layout_is "$(expected_layout 0)"
n=$(report_count)
sni click "$item" "Green On" >/dev/null
check "  ... and Green On still without the prefix" lamp_got "$n" "102 20 1 0|102 12 1 0"
kill -TERM "$program_pid"
check "SIGTERM ends it cleanly" exited_with "$waited_pid" 0

if ((failed > 0)); then
    for log in stderr.first stderr watcher.log host.log; do echo "--- $log"; tail -n 20 "$work/$log"; done
fi
finish_checks
