# Shared by the tavireld suites (source it first; it sources tests/checks.sh):
# a scratch folder gone at exit with the program the suite started (its pid
# in $pid), a free port on 127.0.0.1 for the webhook and signals.toml's
# section that listens there ($webhook_section), and the webhook's token in
# the configuration folder ($work/config/tavirel, $token); the webhook asked
# with that token, and what the lamp took, from the suite's $report_log.
# shellcheck source=../checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"

work=$(mktemp -d /tmp/tavireld-test.XXXXXX)
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
webhook_section="[webhook]
listen = \"127.0.0.1:$port\""
mkdir -p "$work/config/tavirel"
# What the program keeps for its next start, in the scratch folder alone.
export XDG_STATE_HOME=$work/state
token=tavireld-test-token-0123456789
printf '%s\n' "$token" >"$work/config/tavirel/webhook.token"
chmod 600 "$work/config/tavirel/webhook.token"

hook() {  # METHOD PATH [BODY]: prints the status, the body to $work/answer
    local args=(-s -o "$work/answer" -w '%{http_code}' -X "$1" -H "Authorization: Bearer $token")
    [ $# -ge 3 ] && args+=(-H 'Content-Type: application/json' --data "$3")
    curl "${args[@]}" "http://127.0.0.1:$port$2"
}
# Up once the webhook answers, and wants the token.
listening() { [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/state")" = 401 ]; }
# The report log's lines are "id command low high length"; the suites'
# expectations name the packets, joined with "|".
reports() { cut -d' ' -f1-4 "$report_log" | paste -sd '|'; }
reports_are() { [ "$(reports)" = "$1" ]; }
