#!/usr/bin/env bash
# Compares two g30dump binaries on the databases of the shared corpus: every
# file of real/ and the big files (unpacked once into a cache), each
# converted by KONVERT at one thread in a temporary directory. For each
# database both binaries run the export forms (PGN, coordinate moves, JSON),
# --check and a set of finding options; their standard output, standard
# error and exit code must be the same byte for byte.
#
#   bench/dump_compare.sh OLD_G30DUMP NEW_G30DUMP KONVERT [CACHE-DIR]
#
# Prints one line a database and "N same, N different" at the end; exits 1
# when any run differs. DUMP_COMPARE_SMALL=1 leaves the big files out.
set -euo pipefail

old=$(realpath "${1:?usage: dump_compare.sh OLD_G30DUMP NEW_G30DUMP KONVERT [CACHE-DIR]}")
new=$(realpath "${2:?usage: dump_compare.sh OLD_G30DUMP NEW_G30DUMP KONVERT [CACHE-DIR]}")
konvert=$(realpath "${3:?usage: dump_compare.sh OLD_G30DUMP NEW_G30DUMP KONVERT [CACHE-DIR]}")
cache=${4:-${TMPDIR:-/tmp}/konvert-signature-cache}
shared=$(dirname "$0")/../../shared/corpus
[[ -d $shared/real ]] || { echo "dump_compare.sh: no shared corpus at $shared" >&2; exit 2; }

inputs=("$shared"/real/*.pgn)
if [[ ${DUMP_COMPARE_SMALL:-0} != 1 ]]; then
    mkdir -p "$cache"
    for xz in "$shared"/big/*.pgn.xz; do
        [[ -e $xz ]] || continue
        plain=$cache/$(basename "${xz%.xz}")
        [[ -s $plain ]] || { xz -dc "$xz" >"$plain.part" && mv -f "$plain.part" "$plain"; }
        inputs+=("$plain")
    done
fi

# The runs made on each database: one set of arguments a line, the
# arguments separated by "|".
runs=(
    ""
    "--format|uci"
    "--format|json"
    "--check"
    "--check|-j|4"
    "-j|4"
    "--games|2-5|--format|json"
    "--player|a*"
    "--white|?a*|--format|uci"
    "--event|*ch*|--count"
    "--year|1900-1990|--result|1-0|--count"
    "--elo|2500|--format|json"
    "--title|GM|--count"
    "--plies|10-40|--limit|20"
    "--moves|e4 e5 Nf3"
    "--moves|d2d4 g8f6 c2c4|--format|json"
    "--fen|rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w|--format|json"
    "--unique|--count"
    "--unique=moves|--format|uci"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
same=0
different=0
for pgn in "${inputs[@]}"; do
    run=$work/db
    rm -rf "$run"
    mkdir -p "$run"
    ln -s "$(realpath "$pgn")" "$run/in.pgn"
    (cd "$run" && "$konvert" -j 1 in.pgn DB >/dev/null 2>&1 </dev/null) || true
    if [[ ! -e $run/DB.I30 ]]; then
        echo "$(basename "$pgn"): no database written"
        continue
    fi
    bad=()
    for options in "${runs[@]}"; do
        args=()
        [[ -n $options ]] && IFS='|' read -ra args <<<"$options"
        for side in old new; do
            binary=$old
            [[ $side == new ]] && binary=$new
            set +e
            (cd "$run" && "$binary" "${args[@]}" DB >"$work/$side.out" 2>"$work/$side.err" </dev/null)
            echo $? >"$work/$side.code"
            set -e
        done
        for part in out err code; do
            if ! cmp -s "$work/old.$part" "$work/new.$part"; then
                bad+=("[${options//|/ }] $part")
                break
            fi
        done
    done
    if ((${#bad[@]} == 0)); then
        same=$((same + 1))
        echo "$(basename "$pgn"): same ($(wc -c <"$work/new.out") bytes in the last run)"
    else
        different=$((different + 1))
        echo "$(basename "$pgn"): DIFFERENT: ${bad[*]}"
    fi
done
echo "$same same, $different different"
((different == 0))
