// Games coded for their G30 record as konvert codes them: each move handed to
// the encoder as it is played, for tests that fill a game record's moves
// themselves or read a game with read_pgn_game.
#pragma once

#include "base/line_sink.h"
#include "chess/board_move.h"
#include "chess/make_move.h"
#include "chess/position.h"
#include "files/buffered_file.h"
#include "g30/g30_encoder.h"
#include "g30/g30_layout.h"
#include "g30/move_encoder.h"
#include "pgn/game_reader.h"
#include "pgn/game_record.h"

namespace konvert {

// Plays entries 1..half_moves of `moves` on a fresh board as make_san_move
// plays them, each handed to the encoder before it is made. A text the
// board refuses ends the playing, and the codes then stop short of the game.
inline void code_stored_moves(game_record& game) {
    move_coder coder(game.codes);
    position pos;
    init_position(pos);
    null_sink quiet;
    for (int i = 1; i <= game.half_moves && i <= max_record_half_moves; ++i) {
        board_move move;
        if (!read_to_make(pos, game.moves[static_cast<std::size_t>(i)], quiet, move))
            return;
        coder.before_move(pos, move, i);
        make_move(pos, move);
    }
}

// code_stored_moves, then write_g30_game.
inline bool encode_stored_game(game_record& game, line_sink& sink) {
    code_stored_moves(game);
    return write_g30_game(game, sink);
}

// read_pgn_game with the encoder told of every move.
inline void read_coded_game(buffered_file& pgn, pgn_reader& reader, game_record& game,
                            move_words& words, line_sink& sink) {
    move_coder coder(game.codes);
    read_pgn_game(pgn, reader, game, words, sink, &coder);
}

}  // namespace konvert
