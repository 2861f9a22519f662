#!/usr/bin/env bash
# lampctl's bash completion, run by bash with the bash-completion library, as
# an interactive shell would: what it offers at each point of a command line;
# --device and --lamp completing the lamps present (two emulated lamps, the
# real lampctl list); and, against the real lampctl, that every colour and
# action it offers is one lampctl takes, that it offers every action lampctl
# names for a colour, and exactly the options lampctl's help lists.
#
# Usage: bash_completion_test.sh LAMPCTL WITH_EMULATED_LAMP
set -uo pipefail

lampctl=$1
with_lamps=$2
script=$(cd "$(dirname "$0")/../.." && pwd)/cli/lampctl.bash-completion
library=/usr/share/bash-completion/bash_completion
[ -r "$library" ] || { echo "skipped: no $library (package bash-completion)"; exit 77; }
export TMPDIR=/tmp  # short socket paths for umockdev

# shellcheck source=../checks.sh
. "$(dirname "$0")/../checks.sh"

# offered WORD... : the candidates, sorted, on one line, for a command line of
# lampctl and the words given; the last is the word under the cursor. Words
# are as bash splits them ("--device=x" is "--device" "=" "x").
offered() {
    bash -c '
        . "$0"; . "$1"; shift
        COMP_WORDS=(lampctl "$@"); COMP_CWORD=$#
        COMP_LINE="lampctl $*"; COMP_LINE=${COMP_LINE// = /=}; COMP_POINT=${#COMP_LINE}
        _lampctl "$LAMPCTL" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " "' "$library" "$script" "$@" 2>&1
}
export LAMPCTL=$lampctl

expect() {  # expect "WANT" WORD...
    local want=$1; shift
    local got; got=$(offered "$@")
    [ "$got" = "$want" ] || { echo "lampctl $* <TAB>: offered [$got], want [$want]"; return 1; }
}

# what is offered                                        after "lampctl" and
check "first word: commands and colours" expect "all green list red status yellow" ""
check "a started colour"                 expect "red" "re"
check "actions of a colour"              expect "blink off on" red ""
check "the action of all"                expect "off" all ""
check "a started action"                 expect "blink" yellow b
check "options skipped when counting"    expect "blink off on" --no-auto-off green ""
check "--device's path skipped too"      expect "blink off on" --device /dev/hidraw1 green ""
check "nothing after status"             expect "" status ""
check "after --json: status and list"    expect "list status" --json ""
check "--json later on: status and list" expect "list status" --direct --json ""
check "after --json and --device: status" expect "status" --json --device /dev/hidraw1 ""
check "after --for: lamp commands only"  expect "all green red yellow" --for 25m ""
check "after --for=: lamp commands only" expect "all green red yellow" --for = 25m ""
check "after --device: no list"          expect "all green red status yellow" --device /dev/hidraw1 ""
check "nothing after a whole command"    expect "" green on ""
check "after --lamp: no list"            expect "all green red status yellow" --lamp 1 ""
check "after --all: no list"             expect "all green red status yellow" --all ""
check "--lamp's lamp skipped too"        expect "blink off on" --lamp serial:TB1 red ""
check "options"                          expect "--all --device --direct --for --help --json --lamp --no-auto-off --udev-rule --version" --
check "nothing offered for --for's duration" expect "" red on --for ""
check "no lamp: --device offers nothing" expect "" --device ""

# --device, with two emulated lamps; the whole shell runs under them.
lamps() {
    "$with_lamps" --lamps 2 -- bash -c "$(declare -f offered expect); library=$library script=$script; expect \"\$@\"" \
        expect "$@" 2>/dev/null
}
check "--device: the lamps' paths"       lamps "/dev/hidraw0 /dev/hidraw1" --device ""
check "--device=: the lamps' paths"      lamps "/dev/hidraw1" --device = /dev/hidraw1
check "--lamp: indexes, serials, ports, paths, all" \
    lamps "/dev/hidraw0 /dev/hidraw1 0 1 all port:1-1 port:1-2 serial:TB1 serial:TB2" --lamp ""
check "--lamp: a started serial"         lamps "serial:TB2" --lamp serial:TB2

# Against the real lampctl.
takes_every_offered_command() {
    local colour action status
    for colour in $(offered ""); do
        [ "$colour" = status ] || [ "$colour" = list ] && continue
        for action in $(offered "$colour" ""); do
            status=0
            "$with_lamps" -- "$lampctl" "$colour" "$action" >/dev/null 2>&1 || status=$?
            [ "$status" -eq 0 ] || { echo "lampctl $colour $action: exit $status"; return 1; }
        done
    done
}
offers_every_action_lampctl_names() {
    local colour named
    for colour in green red yellow; do
        # "lampctl: missing action after 'red' (on, blink or off)"
        named=$("$lampctl" "$colour" 2>&1 | sed -n "s/.*(\(.*\))$/\1/p" | tr -d ',' | sed 's/ or / /' |
            tr ' ' '\n' | sort | paste -sd " ")
        [ -n "$named" ] && [ "$named" = "$(offered "$colour" "")" ] ||
            { echo "$colour: lampctl names [$named], completion offers [$(offered "$colour" "")]"; return 1; }
    done
}
offers_the_options_of_the_help() {
    local help; help=$("$lampctl" --help | grep -o -- '--[a-z-]*' | sort -u | paste -sd " ")
    [ "$help" = "$(offered --)" ] || { echo "help lists [$help], completion offers [$(offered --)]"; return 1; }
}
check "lampctl takes every command offered"           takes_every_offered_command
check "every action lampctl names for a colour"       offers_every_action_lampctl_names
check "exactly the options of lampctl --help"         offers_the_options_of_the_help

finish_checks
