// Turning long-form move texts into coordinate moves and making them: the
// forms that work on texts (san_to_coord, make_coord_move, make_san_move),
// and the steps they are made of, which the game reader, the encoder and
// the decoder take on moves already read.
#pragma once

#include <string_view>

#include "base/fixed_text.h"
#include "base/line_sink.h"
#include "chess/board_move.h"
#include "chess/position.h"

namespace konvert {

// Rewrites `text` into coordinate move text ("Pe2e4", "Ke1g1", "Pe7e8Q") on
// `pos`; on refusal prints "  move: <count>.<TEXT> illegal!!" to `sink`, sets
// the latch and empties the text. With the latch already set it empties the
// text silently.
void san_to_coord(position& pos, move_text& text, line_sink& sink);

// Makes a coordinate move, or refuses it by setting the latch. With a log,
// the move is also stored in entry move_count mod 400 of the log.
void make_coord_move(position& pos, std::string_view text, move_log* log = nullptr);

// san_to_coord on a copy of `text`, then make_coord_move with the result.
void make_san_move(position& pos, move_text text, line_sink& sink, move_log* log = nullptr);

// Reads a coordinate move text (its first 10 characters) and applies the
// square test to its squares; false when make_coord_move refuses it.
bool read_coord_move(const position& pos, std::string_view text, board_move& move);

// The reading part of san_to_coord, for a position whose latch is clear:
// turns `text` to upper case (a "0" becoming "O") and finds the move it
// names, with the promotion letter its coordinate text would carry. False
// when the text is refused.
bool read_san_move(const position& pos, move_text& text, board_move& move);

// The reading part of make_san_move: false when the latch is set, or when
// the text is refused (its line then goes to `sink` and the latch is set).
bool read_to_make(position& pos, move_text text, line_sink& sink, board_move& move);

// The console line for a refused text, in its upper-case form.
void report_illegal(const position& pos, const move_text& text, line_sink& sink);

// Whether making the move changes cells besides the origin and the
// destination: castling, and a pawn's diagonal move to an empty square.
bool moves_more_cells(const position& pos, const board_move& move);

// Makes a read move that passed the square test, the one way every move is
// made: the castling rook, the pawn taken en passant, the piece itself and
// its promotion, in the cells and the sets; the count, the side to move, and
// the last move as its coordinate text. True when cells other than the
// origin and the destination changed (castling, en passant).
bool make_move(position& pos, const board_move& move);

}  // namespace konvert
