#!/usr/bin/env bash
# The Linux tray holding three lamps (tavirel --all): the real program on the
# real hidapi, three lamps umockdev emulates (two with serials, one known by
# its port alone), on a StatusNotifierItem panel (a real watcher and host on
# Xvfb) and a private session bus. The Lamps submenu chooses one lamp or all,
# read and clicked over the exported menu as a panel does; the tip names the
# lamps driven and the icon shows the one chosen; each lamp is a D-Bus object
# of its own, listed by GetManagedObjects, and a signal set on one reaches
# that lamp alone; lampctl --lamp serial:S hands its command to the tray,
# which holds that lamp. Each lamp's transfers go to a file of its own
# (with_emulated_lamp --transfer-log): a report it took is a line "set
# LENGTH: ID COMMAND LOW HIGH ... ok".
#
# Usage: tray_lamps_test.sh WITH_EMULATED_LAMP TAVIREL LAMPCTL
set -uo pipefail

# shellcheck source=private_bus.sh
. "$(dirname "$0")/private_bus.sh"
on_private_bus 0 dbus-run-session gdbus busctl status-notifier-watcher gtk-sni-tray-standalone -- "$@"

with_emulated_lamp=$1 program=$2 lampctl=$3
# shellcheck source=tray_test_lib.sh
. "$(dirname "$0")/tray_test_lib.sh"

unset QT_QPA_PLATFORM
export NO_AT_BRIDGE=1 TMPDIR=/tmp XDG_CONFIG_HOME="$work/config"
mkdir "$work/lamps"
emulator_options=(--lamps 3 --no-serial 3 --transfer-log "$work/lamps")
program_options=(--all)
start_xvfb
check "a watcher" start_watcher
start_host
check "  ... and its host" wait_for 10 host_registered

bus_name=example.varnor.Tavirel1 root=/example/varnor/Tavirel1
lamp_name=("Varnor Products Inc USB signal lamp TB1" "Varnor Products Inc USB signal lamp TB2"
    "Varnor Products Inc USB signal lamp at port 1-3")
lamp_path=("$root/lamps/TB1" "$root/lamps/TB2" "$root/lamps/_31_2d3")

# Each lamp's reports since the start, as "id command low high" joined by |,
# and how many.
taken() { grep -s '^set .* ok$' "$work/lamps/hidraw$1.log" | cut -d' ' -f3-6; }
lamp_reports() { taken "$1" | paste -sd '|'; }
lamp_count() { taken "$1" | wc -l; }
reports_are() { [ "$(lamp_reports "$1")" = "$2" ]; }
indicator_of() { busctl --user get-property "$bus_name" "$1" "$bus_name" Indicator 2>/dev/null; }
indicator_is() { [ "$(indicator_of "$1")" = "s \"$2\"" ]; }
tip_is() { props_are ToolTip "ToolTip=Varnor Lamp Ctrl|$1"; }
lamps_menu_is() { [ "$(sni layout "$item" | sed -n 1,7p | paste -sd '|')" = "$(lamps_menu "$1")" ]; }
rest_of_menu_is() { [ "$(sni layout "$item" | tail -n +8 | paste -sd '|')" = "$1" ]; }
lamps_menu() {  # the choice checked: 1 to 3, or 4 for all
    local i line= marks=(0 0 0 0)
    marks[$(($1 - 1))]=1
    for i in 0 1 2; do line+="Lamps > ${lamp_name[$i]} [radio ${marks[$i]}]|"; done
    printf '%s' "Lamps|${line}Lamps > -|Lamps > All lamps [radio ${marks[3]}]|-"
}
all_names="${lamp_name[0]}, ${lamp_name[1]}, ${lamp_name[2]}"
red_on="101 20 7 0|102 12 0 7|102 20 2 0|102 12 2 0"
# With Auto Off: all off (stop flashing, every light off), then the light.
green_on="101 20 7 0|102 12 0 7|102 20 1 0|102 12 1 0"
yellow_on="101 20 7 0|102 12 0 7|102 20 4 0|102 12 4 0"

check "the tray holding three lamps starts" start_program
check "  ... its item registers" wait_for 10 item_registered
none_sent() { (($(lamp_count 0) + $(lamp_count 1) + $(lamp_count 2) == 0)); }
check "  ... the start-up probe sent nothing" none_sent

# --- the menu: Lamps at the top, all lamps chosen
check "the menu starts with the Lamps submenu: each lamp by name, then All lamps, chosen" lamps_menu_is 4
check "  ... then the menu as ever" rest_of_menu_is \
    "Green On|Green Blink|Green Off|-|Red On|Red Blink|Red Off|-|Yelow On|Yellow Blink|Yellow Off|-|ALL OFF|Auto Off [checkmark 1]|-|About|Setup|Terminate|Cancel"
check "the tip names every lamp the menu drives" tip_is "all lamps: $all_names"
check "Red On from the menu" sni click "$item" "Red On"
for i in 0 1 2; do
    check "  ... reaches lamp $((i + 1))" wait_for 5 reports_are "$i" "$red_on"
done
check "  ... and the icon shows the first lamp's red" pixmaps_are red

# --- one lamp chosen
check "choosing the second lamp in the Lamps submenu" sni click "$item" "${lamp_name[1]}" --no-new-icon
check "  ... checks it" wait_for 5 lamps_menu_is 2
check "  ... the tip names it alone" wait_for 5 tip_is "lamp: ${lamp_name[1]}"
check "Green On from the menu" sni click "$item" "Green On"
check "  ... reaches the second lamp" wait_for 5 reports_are 1 "$red_on|$green_on"
counts_are() { [ "$(lamp_count 0) $(lamp_count 1) $(lamp_count 2)" = "$1" ]; }
check "  ... and neither other" counts_are "4 8 4"
check "  ... the icon shows the second lamp's green" pixmaps_are green
check "choosing the third: the icon shows its red" sni click "$item" "${lamp_name[2]}"
check "  ... as its pixmaps say" pixmaps_are red

# --- D-Bus: one object per lamp, the root the first lamp
check "GetManagedObjects lists the three lamps' objects, each with its id" bash -c "
    gdbus call --session -d $bus_name -o $root -m org.freedesktop.DBus.ObjectManager.GetManagedObjects >'$work/managed' &&
    grep -qF \"'${lamp_path[0]}': {'$bus_name': {\" '$work/managed' && grep -qF \"'Lamp': <'TB1'>\" '$work/managed' &&
    grep -qF \"'${lamp_path[1]}'\" '$work/managed' && grep -qF \"'Lamp': <'TB2'>\" '$work/managed' &&
    grep -qF \"'${lamp_path[2]}'\" '$work/managed' && grep -qF \"'Lamp': <'1-3'>, 'Lights'\" '$work/managed'"
check "  ... the third by its port, with no serial" grep -qF "'Port': <'1-3'>, 'Reasons': <@a{ss} {}>, 'Serial': <''>" "$work/managed"
check "the root shows the first lamp" indicator_is "$root" red
check "the second lamp's object shows its green" indicator_is "${lamp_path[1]}" green
check "SetSignal on the third lamp's object" gdbus call --session -d "$bus_name" -o "${lamp_path[2]}" \
    -m "$bus_name.SetSignal" busy "yellow on" 50 ""
check "  ... reaches the third lamp" wait_for 5 reports_are 2 "$red_on|$yellow_on"
check "  ... and only it" counts_are "4 8 8"
check "  ... the icon (the third lamp chosen) turns yellow" wait_for 5 pixmaps_are yellow
check "  ... and the tip names the signal and the lamp" wait_for 5 props_are ToolTip "ToolTip=Varnor Lamp Ctrl — busy|lamp: ${lamp_name[2]}"

# --- lampctl hands a lamp the tray holds to it; the lamps are the tray's
# emulated ones, reached by the same preload the tray runs under
umockdev_env=()
while IFS= read -r -d '' var; do
    [[ "$var" == LD_PRELOAD=* || "$var" == UMOCKDEV_DIR=* ]] && umockdev_env+=("$var")
done <"/proc/$program_pid/environ"
run_lampctl() { env "${umockdev_env[@]}" "$lampctl" "$@" >"$work/out" 2>"$work/err"; echo $? >"$work/status"; }
run_lampctl --lamp serial:TB1 green on
check "lampctl --lamp serial:TB1 green on: exit 0, nothing said" bash -c "[ \$(cat '$work/status') = 0 ] && [ ! -s '$work/out' ] && [ ! -s '$work/err' ]"
check "  ... the tray ran it: its first lamp's object shows green" indicator_is "${lamp_path[0]}" green
check "  ... and the root too" indicator_is "$root" green
check "  ... on that lamp" reports_are 0 "$red_on|$green_on"
check "  ... and no other" counts_are "8 8 8"
run_lampctl --lamp serial:TB2 status
check "lampctl --lamp serial:TB2 status: what the tray shows of that lamp first" \
    bash -c "[ \$(cat '$work/status') = 0 ] && head -2 '$work/out' | paste -sd '|' | grep -qx 'tray     running, shows green, auto off on|lights   green on, red off, yellow off'"
run_lampctl --lamp serial:TB9 red on
check "a selector that matches no lamp: exit 1, one line" \
    bash -c "[ \$(cat '$work/status') = 1 ] && grep -qx \"lampctl: no lamp matches 'serial:TB9'; attached: .*\" '$work/err'"

check "Terminate ends the program" sni click "$item" "Terminate" --no-new-icon
check "  ... with status 0" exited_with "$waited_pid" 0

# --- a tray holding two of the three: lampctl hands those to it and drives
# the third itself, in one run (no panel needed for that)
rm -f "$work/lamps"/*.log
emulator_options=(--lamps 3 --no-serial 3 --transfer-log "$work/lamps")
program_options=(--lamp serial:TB1,serial:TB2)
tray_on_bus() { indicator_of "${lamp_path[1]}" >/dev/null; }
check "a tray holding the first two lamps starts" start_program
check "  ... on the bus" wait_for 10 tray_on_bus
no_third_object() { ! indicator_of "${lamp_path[2]}"; }
check "  ... with no object for the third" no_third_object
umockdev_env=()
while IFS= read -r -d '' var; do
    [[ "$var" == LD_PRELOAD=* || "$var" == UMOCKDEV_DIR=* ]] && umockdev_env+=("$var")
done <"/proc/$program_pid/environ"
run_lampctl --all red on
check "lampctl --all red on: exit 0, nothing said" bash -c "[ \$(cat '$work/status') = 0 ] && [ ! -s '$work/out' ] && [ ! -s '$work/err' ]"
first_two_show() { indicator_is "${lamp_path[0]}" "$1" && indicator_is "${lamp_path[1]}" "$1"; }
check "  ... the first two through the tray: their objects show red" first_two_show red
for i in 0 1 2; do
    check "  ... lamp $((i + 1)) got it" reports_are "$i" "$red_on"
done
kill -TERM "$program_pid"
check "  ... SIGTERM ends that tray with status 0" exited_with "$waited_pid" 0
if ((failed > 0)); then cat "$work/stderr" "$work/managed" "$work/err" 2>/dev/null; sni layout "$item" 2>/dev/null; sni props "$item" 2>/dev/null; fi
finish_checks
