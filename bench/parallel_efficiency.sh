#!/usr/bin/env bash
# Parallel efficiency of konvert on one PGN file: the time at -j 1 over N
# times the time at -j N, for each N given. The runs of every -j are taken in
# turn, RUNS rounds, and the minimum wall time of each is used (the machine
# may be shared).
#
#   bench/parallel_efficiency.sh FILE.pgn [KONVERT] [RUNS] [N...]
#
# N defaults to 8 and 15. The file is converted through a link in a
# temporary directory, so that no log is written beside it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
file=$(realpath "$1")
konvert=${2:-$here/../build/konvert}
runs=${3:-5}
shift $(($# < 3 ? $# : 3))
jobs=("$@")
[[ ${#jobs[@]} -eq 0 ]] && jobs=(8 15)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$file" "$work/in.pgn"
cd "$work"

declare -A best
for ((r = 0; r < runs; ++r)); do
    for j in 1 "${jobs[@]}"; do
        start=$(date +%s%N)
        "$konvert" -q -j "$j" in.pgn db > /dev/null 2>&1 || true
        end=$(date +%s%N)
        t=$(awk -v t=$((end - start)) 'BEGIN { printf "%.4f", t / 1e9 }')
        if [[ -z ${best[$j]:-} ]] || awk -v a="$t" -v b="${best[$j]}" 'BEGIN { exit !(a < b) }'; then
            best[$j]=$t
        fi
    done
done
printf '%-6s %8s %10s\n' jobs seconds efficiency
printf '%-6s %8s %10s\n' 1 "${best[1]}" 1.00
for j in "${jobs[@]}"; do
    printf '%-6s %8s %10s\n' "$j" "${best[$j]}" \
        "$(awk -v a="${best[1]}" -v b="${best[$j]}" -v n="$j" 'BEGIN { printf "%.2f", a / (n * b) }')"
done
