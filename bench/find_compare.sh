#!/usr/bin/env bash
# Times g30dump's searches against pgn-extract on the same games: a position
# (the Najdorf, reached by any move order), a header filter (White's name),
# and duplicates. pgn-extract reads the PGN file; g30dump the database that
# konvert makes of it. Prints the shortest of ROUNDS runs of each (the runs
# taken in turn, for a shared machine), games/s, the ratio and the number of
# games each found, and the load average before and after.
#
#   bench/find_compare.sh FILE.pgn[.xz] [BUILD_DIR]
#
# BUILD_DIR holds konvert and g30dump (default ../build-rel). ROUNDS=N sets
# the rounds (default 5); G30DUMP_JOBS=N passes -j N to g30dump. pgn-extract
# is the Debian package pgn-extract.
set -euo pipefail

file=${1:?usage: bench/find_compare.sh FILE.pgn[.xz] [BUILD_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${2:-$here/../build-rel}")
pgn_extract=$(command -v pgn-extract || echo /usr/games/pgn-extract)
rounds=${ROUNDS:-5}
jobs=()
[[ -n ${G30DUMP_JOBS:-} ]] && jobs=(-j "$G30DUMP_JOBS")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ $file == *.xz ]]; then
    xz -dc "$file" >"$work/input.pgn"
    source=$work/input.pgn
else
    source=$(realpath "$file")
fi
"$build/konvert" "$source" "$work/db" >/dev/null
games=$(( $(stat -c %s "$work/DB.I30") / 4 - 1 ))

najdorf_moves="e4 c5 Nf3 d6 d4 cxd4 Nxd4 Nf6 Nc3 a6"
najdorf_fen="rnbqkb1r/1p2pppp/p2p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 0 6"
echo "$najdorf_moves" >"$work/vars"
echo 'White "Kasparov"' >"$work/tags"

# seconds COMMAND...: the wall time of one run, output to $work/out.
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >"$work/out" 2>/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

declare -A best found
cases=(position_g30dump position_g30dump_pgn position_pgn_extract
       header_g30dump header_g30dump_pgn header_pgn_extract
       unique_g30dump unique_pgn_extract)
run_case() {
    case $1 in
        position_g30dump) "$build/g30dump" "${jobs[@]}" --count --fen "$najdorf_fen" "$work/db" ;;
        position_g30dump_pgn) "$build/g30dump" "${jobs[@]}" --fen "$najdorf_fen" "$work/db" ;;
        position_pgn_extract) "$pgn_extract" -s -x"$work/vars" "$source" ;;
        header_g30dump) "$build/g30dump" "${jobs[@]}" --count --white kasparov "$work/db" ;;
        header_g30dump_pgn) "$build/g30dump" "${jobs[@]}" --white kasparov "$work/db" ;;
        header_pgn_extract) "$pgn_extract" -s -t"$work/tags" "$source" ;;
        unique_g30dump) "$build/g30dump" "${jobs[@]}" --count --unique=moves "$work/db" ;;
        unique_pgn_extract) "$pgn_extract" -s -D "$source" ;;
    esac
}
count_found() {
    case $1 in
        *_g30dump) cat "$work/out" ;;
        *) grep -c '^\[Event ' "$work/out" || true ;;
    esac
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors, $games games"
for ((r = 0; r < rounds; ++r)); do
    for c in "${cases[@]}"; do
        t=$(seconds run_case "$c")
        if [[ -z ${best[$c]:-} ]] || (($(echo "$t < ${best[$c]}" | bc))); then
            best[$c]=$t
        fi
        if [[ $c == *_g30dump_pgn ]]; then
            found[$c]=$(grep -c '^\[Event ' "$work/out" || true)
        else
            found[$c]=$(count_found "$c")
        fi
    done
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-22s %9s %12s %8s %8s\n' case seconds games/s found ratio
for c in "${cases[@]}"; do
    base=${c%%_*}_pgn_extract
    ratio=$(echo "scale=1; ${best[$base]} / ${best[$c]}" | bc)
    printf '%-22s %9.3f %12.0f %8s %7sx\n' "$c" "${best[$c]}" \
        "$(echo "$games / ${best[$c]}" | bc)" "${found[$c]}" "$ratio"
done
