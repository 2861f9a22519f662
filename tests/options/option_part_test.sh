#!/bin/bash
# lampctl's option table is a part loaded at run time (cli/option_table.h):
# a line of command words alone never loads it, any other line does, and a
# lampctl whose part is missing says so in one line with status 2, while its
# plain lamp commands still run.
# Usage: option_part_test.sh LAMPCTL
set -u
lampctl=$1
source "$(dirname "$0")/../checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No lamp here and no session: each command ends at once.
unset DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR=$work

# The dynamic linker names each object it loads ("file=..."), dlopen's too.
loads_part() { LD_DEBUG=files "$lampctl" "$@" 2>&1 >/dev/null | grep -q 'file=.*/lampctl-options\.so'; }
check "red on leaves the part unloaded" bash -c "$(declare -f loads_part); lampctl='$lampctl'; ! loads_part red on"
check "--no-auto-off red on loads it" bash -c "$(declare -f loads_part); lampctl='$lampctl' loads_part --no-auto-off red on"
check "status loads it" bash -c "$(declare -f loads_part); lampctl='$lampctl' loads_part status"

cp "$lampctl" "$work/lampctl"
"$work/lampctl" --version >"$work/out" 2>"$work/err"
check "without its part --version ends with status 2" test $? -eq 2
check "  ... and says why in one line" bash -c "[ \$(wc -l <'$work/err') -eq 1 ] && grep -q '^lampctl: cannot load the option table: ' '$work/err' && [ ! -s '$work/out' ]"
"$work/lampctl" red on >/dev/null 2>"$work/err"
check "without its part red on still runs: no lamp found" grep -qx 'lampctl: no lamp found' "$work/err"
finish_checks
