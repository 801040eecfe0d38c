// The games the benchmarks read: the file they come from, and a loop that
// reads every game of a file as konvert does, coding its moves.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "base/line_sink.h"
#include "files/buffered_file.h"
#include "g30/move_encoder.h"
#include "pgn/game_reader.h"

namespace konvert::bench {

// A file of the shared corpus by its name.
inline std::string corpus_file(const char* name) {
    return std::string(KONVERT_SHARED_DIR) + "/corpus/real/" + name;
}

// The file named by KONVERT_BENCH_PGN, else classical games with the usual
// tags and no comments: the common case.
inline std::string bench_pgn() {
    const char* chosen = std::getenv("KONVERT_BENCH_PGN");
    return chosen != nullptr && *chosen != '\0' ? chosen
                                                : corpus_file("classic-tal-pgnmentor-crlf.pgn");
}

// Reads every game of the file, handing each to `take`; false when the file
// cannot be opened.
template <class Take>
bool read_games(const std::string& name, Take take) {
    reset_io_state();
    buffered_file pgn;
    open_reader(pgn, name);
    if (io_error)
        return false;
    pgn_reader reader;
    auto game  = std::make_unique<game_record>();
    auto words = std::make_unique<move_words>();
    null_sink quiet;
    while (!io_error && !input_ended(reader)) {
        move_coder coder(game->codes);
        read_pgn_game(pgn, reader, *game, *words, quiet, &coder);
        take(*game, *words);
    }
    close_reader(pgn);
    return true;
}

}  // namespace konvert::bench
