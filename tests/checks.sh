# Shared by the shell-driven test suites: named checks, waits with a
# deadline, and the closing "N passed, N failed" line. Source it, call
# check NAME COMMAND..., end with finish_checks (its status is the suite's).
passed=0
failed=0

check() {
    local name=$1; shift
    if "$@"; then echo "ok   $name"; passed=$((passed + 1))
    else echo "FAIL $name"; failed=$((failed + 1)); fi
}

finish_checks() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

# Polls a condition until it holds or the deadline (seconds) passes. The
# deadline only bounds a hang; a machine loaded by other work (or by the other
# suites, run beside this one) is slow, so it is stretched by
# TAVIREL_WAIT_SCALE, 3 unless set.
wait_for() {
    local deadline=$(($(date +%s%N) + $1 * ${TAVIREL_WAIT_SCALE:-3} * 1000000000)); shift
    until "$@"; do
        (($(date +%s%N) >= deadline)) && return 1
        sleep 0.02
    done
}
