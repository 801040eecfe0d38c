// Fuzz entry point: the whole road of a game, read_pgn_game and the driver's
// settling (which calls write_g30_game), on arbitrary bytes as a PGN file.
// Every written record stays within its limits and decodes back to the game.
#pragma once

#include <string>

#include "driver/game_flow.h"
#include "fuzz_support.h"
#include "pgn/game_reader.h"

namespace konvert::fuzz {

inline fuzz_result check_pgn_to_g30(fuzz_bytes bytes) {
    fuzz_result result;
    memory_pgn pgn(bytes, file_buffer_size);
    if (!pgn.ok()) {
        result.fail("the input file cannot be made");
        return result;
    }
    pgn_reader reader;
    static game_record game;
    static move_words words;
    collecting_sink sink;
    const std::size_t max_games = bytes.size() + 2;  // each game reads a line
    std::size_t games           = 0;
    while (!input_ended(reader) && result.ok()) {
        if (++games > max_games) {
            result.fail("reading a game makes no progress");
            break;
        }
        read_game(pgn.file, reader, game, words, sink);
        result.check(!io_failure.failed, "a read failed");
        result.check(game.half_moves >= 0 && game.half_moves <= max_record_half_moves,
                     "half_moves outside 0..255");
        switch (settle_game(game, input_ended(reader), sink)) {
            case game_outcome::written:
                check_record(game, result);
                break;
            case game_outcome::omitted:
                result.check(game.reason != omit_reason::none, "omitted without a reason");
                result.check(
                    game.reason != omit_reason::unencodable || !moves_in_target_lists(game),
                    "a game whose moves are all listed does not encode");
                break;
            case game_outcome::ignored:
                result.check(input_ended(reader) && game.half_moves == 0,
                             "a game ignored before the end");
                break;
        }
    }
    return result;
}

}  // namespace konvert::fuzz
