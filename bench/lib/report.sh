# shellcheck shell=bash
# The one way a benchmark script states a figure, sourced by every script in
# bench/. It prints the figure as a line of the script's own output and, when
# BENCH_REPORT names a file (bench/all.sh sets it), appends it there as a row
# of tab-separated fields for the one table:
#   what, figure, floor or peer, ratio, target, met
#
# bench_row WHAT FIGURE UNIT PEER_NAME PEER_FIGURE TARGET
#   PEER_NAME and PEER_FIGURE are "-" for a figure that has none.
#   TARGET is "-" (none), "ratio OP LIMIT" (FIGURE / PEER_FIGURE against
#   LIMIT) or "OP LIMIT" (FIGURE itself), OP one of <= < >= > =.
# BENCH_QUICK=1 (bench/all.sh --quick): a figure of one round says nothing of
# its target, so none is judged ("not judged").
bench_row() {
    local row
    row=$(awk -v what="$1" -v fig="$2" -v unit="$3" -v peer="$4" -v pfig="$5" -v target="$6" \
              -v quick="${BENCH_QUICK:-}" '
        function holds(x, op, limit) {
            if (op == "<=") return x <= limit
            if (op == "<") return x < limit
            if (op == ">=") return x >= limit
            if (op == ">") return x > limit
            if (op == "=") return x == limit
            return -1
        }
        function show(x) { return (x == int(x) ? sprintf("%d", x) : sprintf("%.2f", x)) (unit == "" ? "" : " " unit) }
        BEGIN {
            ratio = (peer != "-" && pfig + 0 != 0) ? fig / pfig : ""
            met = "-"
            n = split(target, t, " ")
            if (n == 3 && t[1] == "ratio" && ratio != "") met = holds(ratio, t[2], t[3] + 0)
            else if (n == 2) met = holds(fig + 0, t[1], t[2] + 0)
            if (met == -1) { print "bench_row: cannot read the target \"" target "\"" > "/dev/stderr"; exit 1 }
            printf "%s\t%s\t%s\t%s\t%s\t%s\n", what, show(fig),
                   peer == "-" ? "-" : peer " " show(pfig),
                   ratio == "" ? "-" : sprintf("%.3f", ratio), target,
                   met == "-" ? "-" : quick != "" ? "not judged" : met ? "met" : "NOT MET"
        }') || return 1
    printf '%s\n' "$row" | awk -F'\t' '{
        printf "%s: %s", $1, $2
        if ($3 != "-") printf "; %s", $3
        if ($4 != "-") printf "; ratio %s", $4
        if ($5 != "-") printf " (target %s: %s)", $5, $6
        printf "\n" }'
    if [ -n "${BENCH_REPORT:-}" ]; then printf '%s\n' "$row" >>"$BENCH_REPORT"; fi
}
