// The move codes of a G30 game record: each half-move is coded from the
// moving piece's number among the mover's pieces and the place of the move
// in that piece's target list, both in no more bits than the position needs.
#pragma once

#include <array>
#include <cstdint>

#include "base/line_sink.h"
#include "chess/board_move.h"
#include "chess/position.h"
#include "pgn/game_record.h"
#include "pgn/move_observer.h"

namespace konvert {

// One side's pieces in their numbering order: all queens, then knights,
// rooks, bishops, the king(s), then pawns; pieces of one kind by square in
// the scan order a1, a2, ..., a8, b1, ..., h8. The numbers follow the board,
// not the history of the pieces: a promoted pawn counts as a queen from the
// next half-move on.
struct side_pieces {
    int count = 0;
    std::array<std::uint8_t, 64> squares;  // square_index, entries 0..count-1
};

struct piece_lists {
    side_pieces white;
    side_pieces black;
};

void list_pieces(const position& pos, piece_lists& out);
// The same for one side alone.
void list_side_pieces(const position& pos, bool black, side_pieces& out);

// The code of a move on `pos`, the position before it, appended to `codes`. With c the mover's
// pieces, n the piece's number, N its targets and k the place of the move among them:
//   pw = code_width(c), tw = code_width(N), piece value n;
//   escape: when n + c < 2^pw the value n + c is free, so the target field
//   is one bit shorter (when tw > 0), and a k beyond that shorter field is
//   written as piece value n + c with the low tw bits of k;
//   the piece value in pw bits, then k in tw bits.
// False, with nothing written, when the piece's target list does not hold
// the move (which includes a piece that is not the side to move's).
[[nodiscard]] bool code_move(move_codes& codes, const position& pos, const board_move& move);

// Codes each move the game reader plays into a game's move codes, and
// marks them uncodable at the first move that cannot be coded.
class move_coder final : public move_observer {
  public:
    // Starts with no move coded.
    explicit move_coder(move_codes& codes);
    void before_move(const position& pos, const board_move& move, int n) override;

  private:
    move_codes& codes_;
};

// Codes half-move i of `game` (from 1), whose text is read on `pos`, the
// position before the move, as san_to_coord reads it, and appends its code
// to `game.codes`. The position is left as it was, unless the text's
// conversion is refused (its "  move: ... illegal!!" line goes to `sink` and
// the latch is set). Returns false, with the line "Error in write_g30_move"
// when the text does not convert to a coordinate move, or "Error in
// write_g30_move!!!" when the piece's target list does not hold it; nothing
// is written then.
[[nodiscard]] bool write_g30_move(game_record& game, position& pos, std::int16_t i,
                                  line_sink& sink);

}  // namespace konvert
