#!/bin/bash
# tavirel's command line, on the real program: --help and --version, and every
# mistake ends it with status 2 and one line before any window or bus name
# exists (no display and no session bus are given, so one that went on would
# fail otherwise). The exit statuses --help prints are the man page's and
# docs/linux-tray.md's.
# Usage: command_line_test.sh TAVIREL MAN_PAGE USER_GUIDE VERSION
set -u
program=$1 man_page=$2 user_guide=$3 version=$4
source "$(dirname "$0")/../checks.sh"
export -n DISPLAY WAYLAND_DISPLAY
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus QT_QPA_PLATFORM=offscreen

# runs ARGS...: sets status, out and err.
runs() {
    out=$(timeout 10 "$program" "$@" 2>/tmp/tavirel-cl-err.$$) && status=0 || status=$?
    err=$(cat /tmp/tavirel-cl-err.$$)
}

refused() {  # ARGS... ; the expected line in $line
    runs "$@"
    [ "$status" -eq 2 ] && [ "$err" = "$line" ] && [ -z "$out" ] ||
        { echo "  $*: status $status, out [$out], err [$err], want [$line]"; false; }
}

runs --version
check "--version prints the version" test "$status/$out/$err" = "0/tavirel $version/"
runs --help
check "--help prints the usage" test "$status/$err" = "0/"
check "--help names --on-air" grep -q -- '--on-air' <<<"$out"

# GIVEN|LINE: a command line (as bash words) and the one line it is refused with.
while IFS='|' read -r given line; do
    eval "args=($given)"
    check "refused: $given" refused "${args[@]}"
done <<'EOF'
--bogus|tavirel: unknown option '--bogus'
--onair|tavirel: unknown option '--onair'
-x|tavirel: unknown option '-x'
--on-air red-blink|tavirel: unexpected argument 'red-blink'
now|tavirel: unexpected argument 'now'
--check-config a.toml now|tavirel: unexpected argument 'now'
--version=2|tavirel: option '--version' takes no value
$'--x\e[31m\nRED'|tavirel: unknown option '--x\x1b[31m\x0aRED'
--on-air --watch=cam|tavirel: --watch: 'cam' is not camera, microphone or both
--on-air --watch|tavirel: --watch: '' is not camera, microphone or both
'--on-air=blu on'|tavirel: --on-air: unknown colour 'blu' (green, red, yellow or all)
--on-air=|tavirel: --on-air: missing command
--on-air=true|tavirel: --on-air: unknown command 'true'
--on-air --off-air|tavirel: --off-air: needs the command words, as --off-air=WORDS
--on-air --off-air=|tavirel: --off-air: needs the command words, as --off-air=WORDS
--watch=camera|tavirel: --watch: only goes with --on-air
EOF
# A 100,000-byte word is echoed cut to its first 256 bytes.
line="tavirel: unknown option '--$(printf 'x%.0s' {1..254})...'"
check "an echoed word is cut" refused "--$(printf 'x%.0s' {1..100000})"
line="tavirel: --watch: '$(printf 'x%.0s' {1..256})...' is not camera, microphone or both"
check "an echoed --watch= value is cut" refused --on-air "--watch=$(printf 'x%.0s' {1..100000})"

# The exit statuses --help prints are the man page's and the user guide's.
runs --help
statuses=$(sed -n '/^Exit status:$/,$p' <<<"$out" | grep -c '^  [0-9]  ')
check "--help lists three exit statuses" test "$statuses" -eq 3
check_exit_statuses "$out" "$man_page" "$user_guide"
check_options "$out" "$man_page" "$user_guide"
rm -f /tmp/tavirel-cl-err.$$
finish_checks
