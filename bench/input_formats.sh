#!/usr/bin/env bash
# The speed of compressed inputs against their floor: for one PGN file,
# compressed here with each tool at its default level, the time of the tool's
# own decompression to /dev/null, of konvert on the plain file, and of konvert
# on the compressed file at -j 1 and at the default -j; the ratio of the
# compressed run to max(decompression, plain run); and the peak memory of the
# -j 1 run. Each time is the minimum of RUNS runs (wall time to the
# millisecond).
#
#   bench/input_formats.sh [FILE.pgn] [KONVERT] [RUNS]
#
# FILE defaults to the unpacked big-otb-pgnmentor-players-a-k of the shared
# corpus (unpacked once into /tmp/konvert-signature-cache, as signature.sh
# does); the compressed copies are made in a temporary directory.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
file=${1:-}
konvert=${2:-$here/../build/konvert}
runs=${3:-3}
if [[ -z $file ]]; then
    cache=/tmp/konvert-signature-cache
    name=big-otb-pgnmentor-players-a-k
    file=$cache/$name.pgn
    if [[ ! -f $file ]]; then
        mkdir -p "$cache"
        xz -dc "$here/../../shared/corpus/big/$name.pgn.xz" > "$file.part"
        mv "$file.part" "$file"
    fi
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The minimum wall time in seconds (to the millisecond) of a command over
# $runs runs.
best() {
    local min=""
    for ((i = 0; i < runs; ++i)); do
        local start end t
        start=$(date +%s%N)
        "$@" > /dev/null 2>&1 || true
        end=$(date +%s%N)
        t=$(((end - start) / 1000000))
        if [[ -z $min ]] || ((t < min)); then
            min=$t
        fi
    done
    awk -v ms="$min" 'BEGIN { printf "%.3f", ms / 1000 }'
}
# Peak resident memory in MB of one run.
peak() {
    /usr/bin/time -f %M -o "$work/time" "$@" > /dev/null 2>&1 || true
    tail -1 "$work/time" | awk '{ printf "%.1f", $1 / 1024 }'
}

plain1=$(best "$konvert" -q -j 1 "$file" "$work/db")
plain=$(best "$konvert" -q "$file" "$work/db")
printf '%-7s %9s %11s %11s %9s %11s %9s %11s\n' format "tool -dc" "konvert -j1" ratio \
    "peak MB" "konvert -j0" ratio "plain -j0"
printf '%-7s %9s %11s %11s %9s %11s %9s %11s\n' plain - "$plain1" - \
    "$(peak "$konvert" -q -j 1 "$file" "$work/db")" "$plain" - -
for tool in zstd gzip xz bzip2; do
    command -v "$tool" > /dev/null || continue
    packed=$work/games.pgn.$tool
    "$tool" -c "$file" > "$packed"
    decode=$(best "$tool" -dc "$packed")
    one=$(best "$konvert" -q -j 1 "$packed" "$work/db")
    all=$(best "$konvert" -q "$packed" "$work/db")
    floor1=$(awk -v a="$decode" -v b="$plain1" 'BEGIN { print (a > b ? a : b) }')
    floor=$(awk -v a="$decode" -v b="$plain" 'BEGIN { print (a > b ? a : b) }')
    printf '%-7s %9s %11s %11s %9s %11s %9s %11s\n' "$tool" "$decode" "$one" \
        "$(awk -v a="$one" -v b="$floor1" 'BEGIN { printf "%.2f", a / b }')" \
        "$(peak "$konvert" -q -j 1 "$packed" "$work/db")" "$all" \
        "$(awk -v a="$all" -v b="$floor" 'BEGIN { printf "%.2f", a / b }')" "$plain"
    rm -f "$packed"
done
