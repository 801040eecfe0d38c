#!/usr/bin/env bash
# Seed corpora for the fuzz targets, made at run time from small slices of the
# real corpus and the bundled samples (nothing of the corpus is kept in the
# repository):
#   OUT/pgn      slices of PGN files (pgn_text, pgn_to_g30)
#   OUT/words    their move text without the tag lines (move_words)
#   OUT/records  single game records, from converting the slices (g30_decoder)
#   OUT/databases  whole databases of the slices: the index's length in two
#                bytes (low first), the index, the games file (g30_database)
#   OUT/queries  FEN texts behind a 0 byte and move texts behind a 1 byte
#                (g30_query)
# Usage: fuzz/make_seeds.sh OUT KONVERT_BINARY [CORPUS_DIR]
set -euo pipefail

out=$1
konvert=$(realpath "$2")
root="$(cd "$(dirname "$0")/.." && pwd)"
corpus=${3:-$root/../shared/corpus/real}
slice=3000  # bytes: a few games, small enough for the fuzzer to mutate quickly

mkdir -p "$out/pgn" "$out/words" "$out/records" "$out/databases" "$out/queries"
printf '\0rnbqkb1r/1p2pppp/p2p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 0 6' >"$out/queries/fen-najdorf"
printf '\0%s' '8/8/8/8/8/8/8/K6k' >"$out/queries/fen-board-only"
printf '\1%s' '1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6' >"$out/queries/moves-san"
printf '\1%s' 'e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 e1g1' >"$out/queries/moves-coordinates"
inputs=("$root"/samples/*.pgn "$root"/tests/data/*.pgn)
if [[ -d $corpus ]]; then
    inputs+=("$corpus"/*.pgn)
else
    echo "make_seeds: no corpus at $corpus; seeding from the samples only" >&2
fi

for file in "${inputs[@]}"; do
    [[ -f $file ]] || continue
    name=$(basename "$file" .pgn)
    size=$(stat -c %s "$file")
    # The start of the file (where byte order marks and odd first lines are)
    # and a slice from the middle.
    head -c "$slice" "$file" >"$out/pgn/$name-start"
    if ((size > 2 * slice)); then
        head -c $((size / 2 + slice)) "$file" | tail -c "$slice" >"$out/pgn/$name-middle"
    fi
done

for seed in "$out"/pgn/*; do
    grep -av '^\[' "$seed" >"$out/words/$(basename "$seed")" || true
done

# Each slice converted, its games file cut into records along the index.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for seed in "$out"/pgn/*; do
    name=$(basename "$seed")
    cp "$seed" "$work/$name.pgn"
    (cd "$work" && "$konvert" "$name.pgn" db >/dev/null 2>&1) || continue
    index_size=$(stat -c %s "$work/DB.I30")
    if ((index_size < 65536)); then
        {
            printf "\\x$(printf %02x $((index_size & 255)))\\x$(printf %02x $((index_size >> 8)))"
            cat "$work/DB.I30" "$work/DB.G30"
        } >"$out/databases/$name"
    fi
    mapfile -t bytes < <(od -An -v -tu1 "$work/DB.I30" | tr -s ' ' '\n' | sed '/^$/d')
    previous=0
    for ((i = 4, n = 1; i + 3 < ${#bytes[@]} && n <= 8; i += 4, n++)); do
        end=$(((bytes[i] << 24) | (bytes[i + 1] << 16) | (bytes[i + 2] << 8) | bytes[i + 3]))
        head -c "$end" "$work/DB.G30" | tail -c $((end - previous)) >"$out/records/$name-$n"
        previous=$end
    done
    rm -f "$work"/DB.I30 "$work"/DB.G30 "$work"/*.log
done
echo "make_seeds: $(ls "$out/pgn" | wc -l) PGN slices, $(ls "$out/records" | wc -l) records," \
    "$(ls "$out/databases" | wc -l) databases in $out"
