#!/usr/bin/env bash
# Runs every fuzz target for a while, two at a time, from seeds made at run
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
parallel=2

[[ -d $work/seeds ]] || "$here/make_seeds.sh" "$work/seeds" "$build/konvert"
mkdir -p "$work/crashes" "$work/logs"

# target, then its seed directory
targets=(pgn_text:pgn move_words:words pgn_to_g30:pgn g30_decoder:records)

run_target() {
    local target=$1 seeds=$2
    mkdir -p "$work/corpus/$target"
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=8192 -print_final_stats=1 -artifact_prefix="$work/crashes/$target-" \
        "$work/corpus/$target" "$work/seeds/$seeds" >"$work/logs/$target.log" 2>&1
}

pids=()
failed=0
for entry in "${targets[@]}"; do
    run_target "${entry%%:*}" "${entry##*:}" &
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
if ((failed)) || compgen -G "$work/crashes/*" >/dev/null; then
    echo "fuzz: a target failed; inputs in $work/crashes, logs in $work/logs" >&2
    ls -l "$work/crashes" >&2
    exit 1
fi
