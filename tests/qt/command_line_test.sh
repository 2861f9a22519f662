#!/bin/bash
# tavirel's command line, on the real program: --help and --version, and every
# mistake ends it with status 2 and one line before any window or bus name
# exists (no display and no session bus are given, so one that went on would
# fail otherwise). The exit statuses --help prints are the man page's.
# Usage: command_line_test.sh TAVIREL MAN_PAGE VERSION
set -u
program=$1 man_page=$2 version=$3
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

line="tavirel: The following argument was not expected: --bogus"
check "an unknown option is refused" refused --bogus
line="tavirel: The following argument was not expected: --onair"
check "a typo of --on-air is refused" refused --onair
line="tavirel: The following argument was not expected: red-blink"
check "--on-air with its words apart is refused" refused --on-air red-blink
line="tavirel: The following argument was not expected: now"
check "a stray word is refused" refused now
line='tavirel: The following argument was not expected: --x\x1b[31m\x0aRED'
check "an echoed word cannot drive the terminal or split the line" refused $'--x\e[31m\nRED'
line="tavirel: --watch: 'cam' is not camera, microphone or both"
check "a bad --watch value is refused" refused --on-air --watch=cam
line="tavirel: --on-air: unknown colour 'blu' (green, red, yellow or all)"
check "bad on-air words are refused" refused "--on-air=blu on"

# Every "  N  meaning" line of --help is "*N*", a tab and the meaning in the man page.
runs --help
statuses=$(sed -n '/^Exit status:$/,$p' <<<"$out" | sed -n 's/^  \([0-9]\)  \(.*\)$/\1|\2/p')
check "--help lists three exit statuses" test "$(wc -l <<<"$statuses")" -eq 3
while IFS='|' read -r code meaning; do
    check "exit status $code reads the same in the man page" \
        grep -qzF -- "*$code*"$'\n\t'"$meaning"$'\n' "$man_page"
done <<<"$statuses"
rm -f /tmp/tavirel-cl-err.$$
finish_checks
