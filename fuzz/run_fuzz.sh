#!/usr/bin/env bash
# Runs every fuzz target for a while, two at a time (FUZZ_PARALLEL), from seeds made at run
# time; the corpus each run grows is kept in WORK_DIR for the next run.
# Crash inputs land in WORK_DIR/crashes; copy each one to
# fuzz/regressions/<target>/ once it is understood, where the ordinary test
# build replays it. Exits non-zero when a target found a crash.
# Usage: fuzz/run_fuzz.sh BUILD_DIR SECONDS_PER_TARGET [WORK_DIR]
#   BUILD_DIR: configured with CXX=clang++-14 -DKONVERT_FUZZ=ON and built.
set -euo pipefail

build=$(realpath "$1")
seconds=$2
work=$(realpath -m "${3:-$build/fuzz-work}")
here="$(cd "$(dirname "$0")" && pwd)"
parallel=${FUZZ_PARALLEL:-2}  # targets run at a time

[[ -d $work/seeds ]] || "$here/make_seeds.sh" "$work/seeds" "$build/konvert"
mkdir -p "$work/crashes" "$work/logs"
started="$work/logs/started"  # crash inputs newer than this one are this run's
touch "$started"

# target, its seed directory, and whether it reads PGN words
targets=(pgn_text:pgn:dict move_words:words:dict pgn_to_g30:pgn:dict g30_decoder:records:
    g30_database:databases: g30_survey:databases: split_loop:pgn:dict g30_query:queries:)

run_target() {
    local target=$1 seeds=$2 dict=$3
    local options=()
    [[ -n $dict ]] && options+=(-dict="$here/pgn.dict")
    mkdir -p "$work/corpus/$target"
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=8192 -print_final_stats=1 -artifact_prefix="$work/crashes/$target-" \
        "${options[@]}" "$work/corpus/$target" "$work/seeds/$seeds" >"$work/logs/$target.log" 2>&1
}

pids=()
failed=0
for entry in "${targets[@]}"; do
    IFS=: read -r target seeds dict <<<"$entry"
    run_target "$target" "$seeds" "$dict" &
    pids+=($!)
    if ((${#pids[@]} == parallel)); then
        wait "${pids[0]}" || failed=1
        pids=("${pids[@]:1}")
    fi
done
for pid in "${pids[@]}"; do
    wait "$pid" || failed=1
done

for entry in "${targets[@]}"; do
    target=${entry%%:*}
    log="$work/logs/$target.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
    echo "fuzz $target: ${runs:-?} runs in ${time:-?} s, corpus $(ls "$work/corpus/$target" | wc -l) inputs"
done
found=$(find "$work/crashes" -type f -newer "$started")
if ((failed)) || [[ -n $found ]]; then
    echo "fuzz: a target failed; logs in $work/logs, inputs:" >&2
    echo "$found" >&2
    exit 1
fi
