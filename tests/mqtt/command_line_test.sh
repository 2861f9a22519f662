#!/bin/bash
# tavirel-mqtt's command line, on the real program, before any connection:
# --help and --version, each mistake refused with status 2 and its one line,
# and the exit statuses and the option table --help prints read the same in
# the man page and docs/mqtt.md. No broker is needed: a refused line never reaches one.
# Usage: command_line_test.sh TAVIREL_MQTT MAN_PAGE USER_GUIDE VERSION
set -u
program=$1 man_page=$2 user_guide=$3 version=$4
source "$(dirname "$0")/../checks.sh"
err_file=$(mktemp)
trap 'rm -f "$err_file"' EXIT

# runs ARGS...: sets status, out and err.
runs() {
    out=$(env -u TAVIREL_MQTT_PASSWORD timeout 10 "$program" "$@" 2>"$err_file") && status=0 || status=$?
    err=$(cat "$err_file")
}

refused() {  # ARGS... ; the expected line in $line
    runs "$@"
    [ "$status" -eq 2 ] && [ "$err" = "$line (try 'tavirel-mqtt --help')" ] && [ -z "$out" ] ||
        { echo "  $*: status $status, out [$out], err [$err], want [$line]"; false; }
}

runs --version
check "--version prints the version" test "$status/$out/$err" = "0/tavirel-mqtt $version/"
for help in --help -h; do
    runs "$help"
    check "$help prints the usage" test "$status/${out:0:19}/$err" = "0/Usage: tavirel-mqtt/"
done

# GIVEN|LINE: a command line (as bash words) and the one line it is refused with.
while IFS='|' read -r given line; do
    eval "args=($given)"
    check "refused: $given" refused "${args[@]}"
done <<'LINES'
--bogus|tavirel-mqtt: unknown option '--bogus'
-x|tavirel-mqtt: unknown option '-x'
extra|tavirel-mqtt: unexpected argument 'extra'
--node|tavirel-mqtt: option '--node' needs a value
--prefix=|tavirel-mqtt: option '--prefix' needs a value
--broker --node n|tavirel-mqtt: option '--broker' needs a value
--group a --group|tavirel-mqtt: option '--group' needs a value
--prefix ''|tavirel-mqtt: option '--prefix' needs a value
--no-discovery=1|tavirel-mqtt: option '--no-discovery' takes no value
--node Desk|tavirel-mqtt: node name 'Desk' must be made of a-z, 0-9, _ and -, at most 64 bytes
--broker http://b|tavirel-mqtt: malformed broker 'http://b' (mqtt://HOST[:PORT] or mqtts://HOST[:PORT]; IPv6 in brackets: mqtt://[::1]:1883)
--prefix $'a\tb'|tavirel-mqtt: topic prefix 'a\x09b' holds a control character
--username $'u\e[2J'|tavirel-mqtt: user name 'u\x1b[2J' must be UTF-8 without control characters or noncharacters, at most 256 bytes
--ca-file f|tavirel-mqtt: --ca-file requires --broker
--ca-file f --broker mqtt://b|tavirel-mqtt: option '--ca-file' needs an mqtts:// broker
--password-file f|tavirel-mqtt: --password-file requires --username
--remove-discovery --no-discovery|tavirel-mqtt: --no-discovery excludes --remove-discovery
--no-discovery --remove-discovery|tavirel-mqtt: --no-discovery excludes --remove-discovery
--node --password|tavirel-mqtt: the password is never taken from the command line (other users can read it there); use --password-file FILE or TAVIREL_MQTT_PASSWORD
--password secret|tavirel-mqtt: the password is never taken from the command line (other users can read it there); use --password-file FILE or TAVIREL_MQTT_PASSWORD
--password=secret|tavirel-mqtt: the password is never taken from the command line (other users can read it there); use --password-file FILE or TAVIREL_MQTT_PASSWORD
$'--x\e[31m\nRED'|tavirel-mqtt: unknown option '--x\x1b[31m\x0aRED'
LINES
# A 100,000-byte word is echoed cut to its first 256 bytes.
line="tavirel-mqtt: unknown option '--$(printf 'x%.0s' {1..254})...'"
check "an echoed word is cut" refused "--$(printf 'x%.0s' {1..100000})"

runs --help
statuses=$(sed -n '/^Exit status:$/,$p' <<<"$out" | grep -c '^  [0-9]  ')
check "--help lists three exit statuses" test "$statuses" -eq 3
check_exit_statuses "$out" "$man_page" "$user_guide"
check_options "$out" "$man_page" "$user_guide"
# The help is the option table's: every option but the shared two has a
# description there, and no option is described twice.
check "--help describes every option once" test "$(grep -cE '^  --(broker|ca-file|username|password-file|node|prefix|group|discovery-prefix|no-discovery|remove-discovery|device) ' <<<"$out")" -eq 11
finish_checks
