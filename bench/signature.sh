#!/usr/bin/env bash
# The output signature: one sha256 over the database files, the log and the
# console text that konvert leaves for every file of the shared corpus (the
# small files of real/ and the big files of big/, unpacked once into a cache),
# at one thread and at eight. A change that means to keep the output must keep
# this value.
#
#   bench/signature.sh KONVERT [CACHE-DIR]     prints the signature
#   KONVERT_SIGNATURE_DETAIL=1 ...              also prints one line a run
set -euo pipefail

konvert=$(realpath "$1")
cache=${2:-${TMPDIR:-/tmp}/konvert-signature-cache}
shared=$(dirname "$0")/../../shared/corpus
[[ -d $shared/real ]] || { echo "signature.sh: no shared corpus at $shared" >&2; exit 2; }
mkdir -p "$cache"
for xz in "$shared"/big/*.pgn.xz; do
    [[ -e $xz ]] || continue
    plain=$cache/$(basename "${xz%.xz}")
    [[ -s $plain ]] || xz -dc "$xz" >"$plain.part" && mv -f "$plain.part" "$plain" 2>/dev/null || true
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sums=$work/sums
: >"$sums"
for pgn in "$shared"/real/*.pgn "$cache"/*.pgn; do
    for jobs in 1 8; do
        run=$work/run
        rm -rf "$run"
        mkdir -p "$run"
        cp "$pgn" "$run/in.pgn"
        set +e
        (cd "$run" && "$konvert" -j "$jobs" in.pgn db >console.txt 2>stderr.txt </dev/null)
        code=$?
        set -e
        line="$(basename "$pgn") -j$jobs exit=$code"
        for f in DB.I30 DB.G30 in.log console.txt stderr.txt; do
            if [[ -e $run/$f ]]; then
                line+=" $f=$(sha256sum <"$run/$f" | cut -c1-16)"
            else
                line+=" $f=-"
            fi
        done
        echo "$line" >>"$sums"
        [[ ${KONVERT_SIGNATURE_DETAIL:-0} == 1 ]] && echo "$line"
    done
done
sha256sum <"$sums" | cut -c1-16
