#!/usr/bin/env bash
# Builds konvert with profile-guided optimisation: an instrumented build
# converts a training PGN file (on one thread and in parallel), and the final
# build is compiled with the branch profile that run left. The result is the
# same program, about 7% faster on one thread; the script checks that it
# leaves the same database, log and console text as the instrumented build
# on the training file.
#
#   bench/pgo_build.sh BUILD_DIR [TRAINING_FILE]
#
# TRAINING_FILE is a .pgn or .pgn.xz file; by default the shared corpus's
# big-online-clock.pgn.xz (../shared beside the repository), or the bundled
# sample where that is absent. The binary is BUILD_DIR/konvert.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:?usage: bench/pgo_build.sh BUILD_DIR [TRAINING_FILE]}")
training=${2:-$here/../shared/corpus/big/big-online-clock.pgn.xz}
[[ -f $training ]] || training=$here/samples/famous-games.pgn
if [[ $training == *.xz ]] && ! command -v xz >/dev/null; then
    echo "pgo_build: no xz to unpack $training; training on the bundled sample" >&2
    training=$here/samples/famous-games.pgn
fi
jobs=${KONVERT_BUILD_JOBS:-4}
profile=$build/profile

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ $training == *.xz ]]; then
    xz -dc "$training" >"$work/training.pgn"
else
    cp "$training" "$work/training.pgn"
fi

# convert BINARY NAME JOBS: converts the training file in a directory of its
# own; the outputs stay there for comparing.
convert() {
    local dir=$work/$2
    mkdir -p "$dir"
    ln -sf "$work/training.pgn" "$dir/training.pgn"
    (cd "$dir" && "$1" -j "$3" training.pgn db </dev/null >console.txt 2>&1)
}

# build_konvert COMPILE_FLAGS LINK_FLAGS: both stages in the same build
# directory, so that the profile's object names match.
build_konvert() {
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKONVERT_TESTS=OFF \
        -DCMAKE_CXX_FLAGS="$1" -DCMAKE_EXE_LINKER_FLAGS="$2" >/dev/null
    cmake --build "$build" --target konvert -j"$jobs" >/dev/null
}

rm -rf "$profile"
build_konvert "-fprofile-generate -fprofile-update=atomic -fprofile-dir=$profile" \
    "-fprofile-generate"
convert "$build/konvert" trained-1 1
convert "$build/konvert" trained-4 4

build_konvert "-fprofile-use -fprofile-dir=$profile -Wno-missing-profile" ""
convert "$build/konvert" final-1 1
convert "$build/konvert" final-4 4

for run in 1 4; do
    for output in DB.I30 DB.G30 training.log console.txt; do
        if [[ -e $work/trained-$run/$output || -e $work/final-$run/$output ]] &&
            ! cmp -s "$work/trained-$run/$output" "$work/final-$run/$output"; then
            echo "pgo_build: the optimised konvert -j $run differs in $output" >&2
            exit 1
        fi
    done
done
echo "pgo_build: $build/konvert built with the profile of $(basename "$training"); same output"
