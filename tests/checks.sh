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

# check_exit_statuses HELP_TEXT DOCUMENT...: each "  N  meaning" line under
# "Exit status:" in a program's --help reads the same in each document: a man
# page's "*N*", a tab and the meaning; a Markdown page's "| `N` | meaning |".
check_exit_statuses() {
    local help=$1 document code meaning statuses; shift
    statuses=$(sed -n '/^Exit status:$/,/^$/p' <<<"$help" | sed -n 's/^  \([0-9]\)  \(.*\)$/\1|\2/p')
    check "--help lists exit statuses" test -n "$statuses"
    for document in "$@"; do
        while IFS='|' read -r code meaning; do
            if [[ $document == *.md ]]; then
                check "exit status $code reads the same in $(basename "$document")" \
                    grep -qF -- "| \`$code\` | $meaning |" "$document"
            else
                check "exit status $code reads the same in $(basename "$document")" \
                    grep -qzF -- "*$code*"$'\n\t'"$meaning"$'\n' "$document"
            fi
        done <<<"$statuses"
    done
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
