#!/usr/bin/env bash
# A path from the configuration, the environment or the command line is
# outside text: every program shows it escaped in its errors and its log, so
# an escape sequence or a line end in it can neither colour a terminal nor
# split a journal line. One row a place a path is printed; each path holds
# ESC [31m and a newline (a folder named so, reached through HOME, a
# runtime folder or the command line).
#
# Usage: outside_paths_test.sh TAVIRELD TAVIREL LAMPCTL TAVIREL_MQTT
set -uo pipefail
tavireld=$1 tavirel=$2 lampctl=$3 mqtt=$4
. "$(dirname "$0")/../checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
odd=$work/x$'\e[31m\n'y
shown=$work/'x\x1b[31m\x0ay'
mkdir -m 700 "$odd" "$work/config" "$work/config/tavirel"
export HOME=$odd XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus
unset XDG_RUNTIME_DIR
# A good token, so that the webhook goes on to its certificate.
printf 'tavirel-test-token-0123456789\n' >"$work/good.token"
chmod 600 "$work/good.token"

# The program's output goes to $work/out. One that ends by itself is bounded
# in time; one that keeps running (tavireld, the tray) is ended once the
# row's line is there, or after the bound.
run() { local seconds=$1; shift; timeout -s TERM "$seconds" "$@" >"$work/out" 2>&1; }
said() { grep -qxF -- "$expected" "$work/out"; }
run_until_said() {
    "$@" >"$work/out" 2>&1 &
    local pid=$!
    wait_for 5 said
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null
}
config() { printf '%s\n' "$1" >"$work/config/tavirel/signals.toml"; }
feed_with() {  # KEY-LINES: tavireld --check-config of a feed with them
    config "[[feed]]
name = \"ci\"
url = \"https://127.0.0.1:9/cc.xml\"
$1"
    run 5 "$tavireld" --check-config
}
daemon_with() { config "$1"; shift; run_until_said "$tavireld" "$@"; }

# Each row: its name, the line expected in the output, and how it is run.
row_daemon_config() { run 5 "$tavireld" --check-config "$odd/signals.toml"; }
row_tray_config() { run 5 "$tavirel" --check-config "$odd/signals.toml"; }
row_feed_token() { feed_with 'token-file = "~/feed.token"'; }
row_feed_password() { feed_with $'username = "ada"\npassword-file = "~/feed.password"'; }
row_feed_header() { feed_with 'headers = { X-Key = { file = "~/key" } }'; }
row_feed_ca() { feed_with 'ca-file = "~/ca.pem"'; }
row_webhook_token() { daemon_with $'[webhook]\ntoken-file = "~/webhook.token"'; }
row_webhook_cert() {
    daemon_with "[webhook]
token-file = \"$work/good.token\"
tls-cert = \"~/cert.pem\"
tls-key = \"~/key.pem\""
}
row_daemon_lamp() { daemon_with '' --lamp "$odd/hidraw9"; }
row_mqtt_ca() { run 5 "$mqtt" --broker mqtts://127.0.0.1:9 --ca-file "$odd/ca.pem"; }
row_mqtt_password() { run 5 "$mqtt" --username ada --password-file "$odd/password"; }
# A long path is shown whole, not cut as a log line's word is.
long=$(printf 'a%.0s' {1..100})
row_mqtt_long_password() { run 5 "$mqtt" --username ada --password-file "$odd/$long/password"; }
row_feed_long_token() { feed_with "token-file = \"~/$long/feed.token\""; }
row_lampctl_device() { run 5 "$lampctl" --device "$odd/hidraw9" red on; }
row_tray_lock() {
    : >"$odd/tavirel"  # a file where the tray's folder goes
    XDG_RUNTIME_DIR=$odd run_until_said "$tavirel"
    rm -f "$odd/tavirel"
}
rows=(
    "tavireld --check-config PATH, not there|row_daemon_config|$shown/signals.toml: cannot read: No such file or directory"
    "tavirel --check-config PATH, not there|row_tray_config|$shown/signals.toml: cannot read: No such file or directory"
    "a feed's token-file|row_feed_token|$work/config/tavirel/signals.toml:4: feed 'ci': token-file: cannot open token file '$shown/feed.token': No such file or directory"
    "a feed's password-file|row_feed_password|$work/config/tavirel/signals.toml:5: feed 'ci': password-file: cannot open password file '$shown/feed.password': No such file or directory"
    "a feed's header file|row_feed_header|$work/config/tavirel/signals.toml:4: feed 'ci': headers: 'X-Key': file: cannot open header file '$shown/key': No such file or directory"
    "a feed's ca-file|row_feed_ca|$work/config/tavirel/signals.toml:4: feed 'ci': ca-file: '$shown/ca.pem' is not a file"
    "the webhook's token-file|row_webhook_token|tavireld: the webhook is off: cannot open token file '$shown/webhook.token': No such file or directory"
    "the webhook's tls-cert|row_webhook_cert|tavireld: the webhook is off: cannot open certificate file '$shown/cert.pem': No such file or directory"
    "tavireld --lamp PATH|row_daemon_lamp|tavireld: holding the lamp $shown/hidraw9 ($shown/hidraw9)"
    "tavirel-mqtt --ca-file|row_mqtt_ca|tavirel-mqtt: cannot use the CA file $shown/ca.pem (Invalid function arguments provided.)"
    "tavirel-mqtt --password-file|row_mqtt_password|tavirel-mqtt: refusing the password file $shown/password: cannot open it: No such file or directory"
    "tavirel-mqtt --password-file, a long path|row_mqtt_long_password|tavirel-mqtt: refusing the password file $shown/$long/password: cannot open it: No such file or directory"
    "a feed's token-file, a long path|row_feed_long_token|$work/config/tavirel/signals.toml:4: feed 'ci': token-file: cannot open token file '$shown/$long/feed.token': No such file or directory"
    "lampctl --device|row_lampctl_device|lampctl: no lamp at $shown/hidraw9: no such device"
    "the tray's lock in a runtime folder it cannot use|row_tray_lock|tavirel: $shown/tavirel/tray.lock: Not a directory; lampctl and tavirel-mqtt may not find this tray"
)

for row in "${rows[@]}"; do
    name=${row%%|*} rest=${row#*|}
    how=${rest%%|*} expected=${rest#*|}
    failed_before=$failed
    "$how"
    check "$name: shown escaped" said
    check "  ... and no ESC anywhere in what it printed" bash -c "! grep -q $'\e' '$work/out'"
    check "  ... nor a line split by the path" bash -c "! grep -q '^y' '$work/out'"
    [ "$failed" -eq "$failed_before" ] || { echo "     it printed:"; sed 's/^/     | /' "$work/out" | cat -v; }
done
finish_checks
