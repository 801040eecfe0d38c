// A position written as a FEN record, for reports about a game.
#pragma once

#include "base/fixed_text.h"
#include "chess/position.h"

namespace konvert {

// Board (rank 8 first), side to move, castling rights as the board gives
// them (a king on its e-file square with its own rook in the corner: the
// only test konvert's castling makes), the en passant square only where the
// last move was a pawn's double step and a pawn of the side to move beside it
// may take it (the move checks find its king safe after the capture),
// half-move clock 0 and the move number from the half-moves made.
// At most 92 characters.
fixed_text<96> position_fen(const position& pos);

}  // namespace konvert
