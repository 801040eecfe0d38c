// Reading the inputs of a run one after another into the one database: plain
// files by name, standard input, compressed streams and the PGN members of
// archives, each from a fresh reader, with the game numbers running on.
#pragma once

#include <string>
#include <vector>

#include "driver/run_state.h"
#include "g30/record_key.h"

namespace konvert {

// How the games are read: one plain file by name, or a list of inputs of any
// kind (standard input, compressed, archives, several files).
struct run_plan {
    std::vector<std::string> inputs;  // empty: the one plain file alone
    bool announce = false;            // name each input on the console as it starts
    bool quiet    = false;
    int jobs      = 0;
    // Only the first copy of each game is written (see run_options).
    bool unique          = false;
    key_fields unique_by = key_fields::game;
};

// The game loop over what run.pgn_file reads, on `jobs` worker threads (0:
// one per processor), or on this thread alone for one.
void run_games(run_state& run, int jobs);

// Runs the game loops of the plan until its inputs end or a stop: over
// `plain_file`, opened as run.pgn_file already, when it is not empty, else
// over each input in turn. A failure to read an input is recorded as a failed
// transfer (io_failure) naming it.
void run_plan_inputs(run_state& run, const run_plan& plan, const std::string& plain_file);

// How an input is named in messages ("standard input" for "-").
std::string display_name(const std::string& input);

}  // namespace konvert
