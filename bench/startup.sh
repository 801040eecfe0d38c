#!/usr/bin/env bash
# The fixed cost of a run: konvert --version, and a conversion of a file of
# one game at -j 1 and at the default -j, each timed as the mean of RUNS runs
# (wall time, milliseconds), with the peak resident memory of one run and the
# number of shared libraries loaded at start.
#
#   bench/startup.sh [KONVERT] [RUNS]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
konvert=${1:-$here/../build/konvert}
runs=${2:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '[Event "e"]\n[White "a"]\n[Black "b"]\n[Result "*"]\n\n1. e4 e5 *\n' > "$work/one.pgn"

# The mean wall time in milliseconds of `$@` over $runs runs.
mean_ms() {
    local start end
    start=$(date +%s%N)
    for ((i = 0; i < runs; ++i)); do
        "$@" > /dev/null 2>&1 || true
    done
    end=$(date +%s%N)
    awk -v t=$((end - start)) -v n="$runs" 'BEGIN { printf "%.2f", t / n / 1e6 }'
}
peak_mb() {
    /usr/bin/time -f %M -o "$work/time" "$@" > /dev/null 2>&1 || true
    tail -1 "$work/time" | awk '{ printf "%.1f", $1 / 1024 }'
}

# The cost of starting any program, for comparison.
printf '%-24s %8s %8s\n' run "ms" "peak MB"
printf '%-24s %8s %8s\n' "/bin/true" "$(mean_ms /bin/true)" "$(peak_mb /bin/true)"
printf '%-24s %8s %8s\n' "konvert --version" "$(mean_ms "$konvert" --version)" \
    "$(peak_mb "$konvert" --version)"
cd "$work"
printf '%-24s %8s %8s\n' "konvert -j 1 one game" "$(mean_ms "$konvert" -q -j 1 one.pgn db)" \
    "$(peak_mb "$konvert" -q -j 1 one.pgn db)"
printf '%-24s %8s %8s\n' "konvert one game" "$(mean_ms "$konvert" -q one.pgn db)" \
    "$(peak_mb "$konvert" -q one.pgn db)"
echo "shared libraries at start: $(ldd "$konvert" | grep -vc 'linux-vdso')"
