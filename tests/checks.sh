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

# check_options HELP_TEXT MAN_PAGE DOCUMENT: the option table --help prints
# (each row "  -h, --help  ..." or "  --device PATH  ...", before "Exit
# status:") is the man page's: each long name starts an entry there
# ("*--device* _path_"), with the row's value name (PATH, [=WORDS]) on that
# line in any case; and the user's guide names every option but the shared
# --help and --version.
check_options() {
    local help=$1 man_page=$2 document=$3 rows row names value name
    rows=$(sed '/^Exit status:$/,$d' <<<"$help" | grep -E '^  -' | sed -E 's/^  //; s/  .*$//')
    check "--help lists options" test -n "$rows"
    while IFS= read -r row; do
        names=$(grep -oE -- '--[a-z][a-z-]*' <<<"$row")
        value=$(sed -E 's/(^|[ ,])--?[a-z][a-z-]*//g' <<<"$row" | tr -d '[]=, ')
        for name in $names; do
            if [ -n "$value" ]; then
                check "$name $value is an entry of $(basename "$man_page")" \
                    grep -qiE -- "^(\*-[^ ]*\*, )*\*$name\*.*_${value}_" "$man_page"
            else
                check "$name is an entry of $(basename "$man_page")" grep -qE -- "^(\*-[^ ]*\*, )*\*$name\*" "$man_page"
            fi
            case $name in --help | --version) continue ;; esac
            check "$name is in $(basename "$document")" grep -qF -- "$name" "$document"
        done
    done <<<"$rows"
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
