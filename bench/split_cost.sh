#!/usr/bin/env bash
# The cost of the parallel split on inputs made to defeat it: one thread
# against N on 24 MB of consecutive tag lines (every line a likely game start
# but for the line before it), and of tag lines between blank lines. The
# parallel run should take about the one-thread time, not more.
#
#   bench/split_cost.sh [KONVERT] [JOBS] [RUNS]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
konvert=${1:-$here/../build/konvert}
jobs=${2:-15}
runs=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_input() {  # NAME LINES (printed in turn, "\n" between them)
    awk -v lines="$2" -v size=$((24 << 20)) 'BEGIN {
        n = int(size / (length(lines) + 1)); for (i = 0; i < n; ++i) print lines }' \
        > "$work/$1.pgn"
}
make_input tags '[Event "Some tournament of the year"]'
make_input spaced '[Event "Some tournament of the year"]\n  \n'


best() {  # the minimum wall time of a command over $runs runs
    local min=""
    for ((i = 0; i < runs; ++i)); do
        /usr/bin/time -f %e -o "$work/time" "$@" > /dev/null 2>&1 || true
        local t
        t=$(tail -1 "$work/time")
        if [[ -z $min ]] || awk -v a="$t" -v b="$min" 'BEGIN { exit !(a < b) }'; then
            min=$t
        fi
    done
    echo "$min"
}

printf '%-8s %8s %8s\n' input "-j 1" "-j $jobs"
for name in tags spaced; do
    printf '%-8s %8s %8s\n' "$name" "$(best "$konvert" -j 1 "$work/$name.pgn" "$work/db")" \
        "$(best "$konvert" -j "$jobs" "$work/$name.pgn" "$work/db")"
done
