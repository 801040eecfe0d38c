// The parallel game loop over a PGN file split into parts. Each worker thread
// reads one part after another from a fresh reader, starting at a line that
// most likely begins a game, and plays, settles and encodes its games; the
// calling thread writes the games in input order, with the stop tests before
// each game as the one-thread loop makes them.
//
// A part's reading is kept only where the reading of the text before it
// really arrived at its first line between two games, outside any comment or
// variation: from there the fresh reader reads exactly what the one reader of
// the one-thread loop would. Where it did not arrive so, the reading before
// goes on through that part in its place. So the files and the console text
// are those of the one-thread loop byte for byte, wherever the parts begin.
#pragma once

#include <cstdint>

#include "driver/run_state.h"
#include "files/buffered_file.h"

namespace konvert {

// How the PGN text is split.
struct input_split {
    std::int64_t base = 0;  // where the text starts in the open file
    // Its length from there when the run starts; -1 for an input of unknown
    // length (standard input, a decompressed stream, or a file read as one),
    // which is read once, from where the reader stands, in blocks of one part
    // by a thread of its own, at most a few parts per worker held at a time.
    std::int64_t size = 0;
    std::int64_t part = 0;  // the length of a part (the last one ends at the end of the input)
    // A file of known length only, when not 0: toward the end the parts get
    // shorter, down to this length, so that the workers finish close together
    // (one long part begun last would keep the others waiting).
    std::int64_t tail = 0;
};

// The split of the reader's file for `workers` workers: about eight parts per
// worker, each of 16 KiB to 1 MiB, the last ones shorter. False when the file cannot be read at
// given places or has no known length; nothing may have been read from it yet.
bool plan_split(const buffered_file& pgn, int workers, input_split& split);

// The split of an input of unknown length that `pgn` reads, read as it comes.
input_split stream_split(const buffered_file& pgn);

// Runs the loop with `workers` worker threads (at least 1); the calling thread
// writes. Where no thread can be had, the one-thread loop runs instead.
void run_split_loop(run_state& run, int workers, const input_split& split);

}  // namespace konvert
