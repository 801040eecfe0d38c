// The one-move look-ahead that chooses between candidate pieces.
#pragma once

#include "base/fixed_text.h"
#include "base/line_sink.h"
#include "chess/board_move.h"
#include "chess/position.h"

namespace konvert {

// Would the move (made with make_coord_move, text unchanged) leave the mover's
// king attacked by a piece other than a pawn? False when the move is refused
// or the mover has no king.
bool leaves_king_attacked(const position& pos, const move_text& move);

// Would the move (made with make_san_move) attack the other king? Pawns attack
// their two forward diagonals. False when the move is refused or the other
// side has no king. A refused conversion prints its line to `sink`.
bool gives_check(const position& pos, const move_text& move, line_sink& sink);

// The two checks for a move already read: the answers of
// leaves_king_attacked and gives_check for a text that reads as `move` (the
// latch clear, the move past the square test). Neither copies the position.
bool read_move_leaves_king_attacked(const position& pos, const board_move& move);
bool read_move_gives_check(const position& pos, const board_move& move);

// Is the king of the side to move attacked by the other side's pieces, pawns
// included? On the position after a move, the answer of
// read_move_gives_check for that move on the position before it, asked of
// the board as it stands.
bool side_to_move_in_check(const position& pos);

}  // namespace konvert
