// Resolving one SAN move word on the reader's board into the long form that
// the game record stores: piece letter, origin, destination and promotion
// letter ("Ng1f3", "Pe4d5", "Pe7e8Q"), or a castling word as written.
#pragma once

#include <string_view>

#include "base/fixed_text.h"
#include "base/line_sink.h"
#include "chess/board_move.h"
#include "chess/position.h"
#include "pgn/game_record.h"

namespace konvert {

// Takes the word apart from its end: marks, the promotion letter, the
// destination (the last two characters left), and an origin hint (the first
// two characters left). A whole origin square is taken as given; otherwise
// the squares a1, a2, ..., h8 are visited for a piece of the side to move of
// the word's kind whose target list holds the destination and whose square
// text holds the hint. A one-character hint takes the first such piece.
// Without a hint, a piece whose move leaves its king attacked is dropped,
// the first whose move gives check exactly when the word has "+" is taken,
// and failing that the last one not dropped. When none is found, the line
// "  Illegal Move!!" goes to `sink` and `game.omitted` is set; the text is
// then formed from the hint in place of the origin and is not used further.
// The position is only read; the look-ahead's "  move: ... illegal!!" lines
// for candidate texts that do not convert go to `sink` as well.
move_text parse_pgn_move(const position& pos, std::string_view word, game_record& game,
                         line_sink& sink);

// parse_pgn_move for the game reader, which keeps the sets of squares of its
// board and plays the move next: the long form goes to `text`. When a search
// found the origin, the move as make_san_move would read that long form goes
// to `move` and the answer is true; otherwise (castling, a whole origin
// square in the word, a malformed destination, no piece found) the long form
// is to be read as make_san_move reads it.
bool parse_pgn_move(const position& pos, const board_sets& sets, std::string_view word,
                    game_record& game, line_sink& sink, move_text& text, board_move& move);

}  // namespace konvert
