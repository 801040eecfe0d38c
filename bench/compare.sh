#!/usr/bin/env bash
# Times konvert (one thread and parallel) and pgn-extract on the same PGN file
# and prints games/s, MB/s, peak memory and the ratios; then checks that the
# one-thread and the parallel run left the same database, log and console text.
#
#   bench/compare.sh FILE.pgn [KONVERT_BINARY]
#
# FILE may also be a .pgn.xz file; it is then decompressed to a temporary file
# first. The parallel run uses konvert's default number of threads, or
# KONVERT_JOBS when it is set. With KONVERT_ROUNDS=N each run is made N times,
# the three in turn, and the shortest time counts (on a shared machine). Each konvert run reads the file through a link
# in a temporary directory, so that its log lands there and never beside FILE.
# pgn-extract (Debian package pgn-extract) validates every move and writes
# coordinate moves: pgn-extract -s -Wuci -o OUT FILE.
set -euo pipefail

file=${1:?usage: bench/compare.sh FILE.pgn [KONVERT_BINARY]}
here=$(cd "$(dirname "$0")" && pwd)
konvert=$(realpath "${2:-$here/../build-rel/konvert}")
pgn_extract=$(command -v pgn-extract || echo /usr/games/pgn-extract)
jobs=${KONVERT_JOBS:-}
rounds=${KONVERT_ROUNDS:-1}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ $file == *.xz ]]; then
    xz -dc "$file" >"$work/input.pgn"
    source=$work/input.pgn
else
    source=$(realpath "$file")
fi
mkdir "$work/one" "$work/all"
ln -s "$source" "$work/one/input.pgn"
ln -s "$source" "$work/all/input.pgn"

bytes=$(stat -L -c %s "$source")
games=$(grep -c '^\[Event ' "$source" || true)

# run NAME DIR COMMAND...: prints "seconds peak_kb" for one run in DIR; its
# standard output goes to NAME.out and its standard error to NAME.err there.
run() {
    local name=$1 dir=$2
    shift 2
    (cd "$dir" && /usr/bin/time -f "%e %M" -o "$name.time" "$@" </dev/null >"$name.out" 2>"$name.err") || {
        echo "$name failed:" >&2
        tail -5 "$dir/$name.err" >&2
        exit 1
    }
    tail -1 "$dir/$name.time"
}

report() {
    local name=$1 seconds=$2 kb=$3
    awk -v n="$name" -v s="$seconds" -v kb="$kb" -v g="$games" -v b="$bytes" 'BEGIN {
        if (s <= 0) s = 0.001
        printf "%-22s %8.2f s %10.0f games/s %8.1f MB/s %8.1f MB peak\n", n, s, g / s, b / s / 1e6, kb / 1024
    }'
}

echo "file: $1"
echo "size: $bytes bytes, games: $games"

parallel_args=()
label="konvert (default -j)"
if [[ -n $jobs ]]; then
    parallel_args=(-j "$jobs")
    label="konvert -j $jobs"
fi

# The three runs in turn, ROUNDS times; each keeps its shortest time and its
# largest peak, so that a busy moment of the machine counts for none of them.
lesser() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
greater() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a > b) ? a : b }'; }
pe_s='' pe_kb='' k1_s='' k1_kb='' kn_s='' kn_kb=''
for ((round = 0; round < rounds; ++round)); do
    read -r s kb < <(run pgn-extract "$work" "$pgn_extract" -s -Wuci -o "$work/pe.uci" "$source")
    pe_s=$(lesser "$s" "$pe_s") pe_kb=$(greater "$kb" "$pe_kb")
    read -r s kb < <(run konvert "$work/one" "$konvert" -j 1 input.pgn DB)
    k1_s=$(lesser "$s" "$k1_s") k1_kb=$(greater "$kb" "$k1_kb")
    read -r s kb < <(run konvert "$work/all" "$konvert" "${parallel_args[@]}" input.pgn DB)
    kn_s=$(lesser "$s" "$kn_s") kn_kb=$(greater "$kb" "$kn_kb")
done
((rounds > 1)) && echo "shortest of $rounds rounds, the runs taken in turn"
report pgn-extract "$pe_s" "$pe_kb"
report "konvert -j 1" "$k1_s" "$k1_kb"
report "$label" "$kn_s" "$kn_kb"

same=yes
for output in DB.I30 DB.G30 konvert.out konvert.err; do
    cmp -s "$work/one/$output" "$work/all/$output" || { echo "differs: $output" >&2; same=no; }
done
if [[ -e $work/one/input.log || -e $work/all/input.log ]]; then
    cmp -s "$work/one/input.log" "$work/all/input.log" || { echo "differs: input.log" >&2; same=no; }
fi
if [[ $same == yes ]]; then
    echo "output: one-thread and parallel database, log and console text are byte-identical"
else
    echo "output: one-thread and parallel runs DIFFER" >&2
    exit 1
fi

awk -v pe="$pe_s" -v k1="$k1_s" -v kn="$kn_s" -v cores="$(nproc)" -v label="$label" 'BEGIN {
    if (k1 <= 0) k1 = 0.001
    if (kn <= 0) kn = 0.001
    printf "ratio konvert -j 1 / pgn-extract: %.1fx\n", pe / k1
    printf "ratio %s / pgn-extract: %.1fx (cores: %d)\n", label, pe / kn, cores
    printf "parallel speed-up over -j 1: %.2fx\n", k1 / kn
}'
