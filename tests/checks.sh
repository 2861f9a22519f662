# Shared by the shell-driven test suites: named checks and the closing
# "N passed, N failed" line. Source it, call check NAME COMMAND..., end with
# finish_checks (its status is the suite's).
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
