// The position: the board as cells and as sets of squares, whose turn it is,
// the last move made, the move count and the `illegal` latch. A plain value;
// the move checks read it in place, and copy it only to play castling or en
// passant, the moves that change more cells than their two squares.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "base/fixed_text.h"
#include "chess/square_sets.h"
#include "chess/types.h"

namespace konvert {

// The 401-entry list of the moves made; only a position's owner that wants the
// whole history keeps one beside the position (a copy made by the move
// checks needs only the last move). The move that brings the count to n is in
// entry n mod 400.
struct move_log {
    std::array<move_text, 401> moves;
};

// The cells and the sets always describe the same board: everything that
// changes a cell (init_position, set_cell, make_move) changes both.
struct position {
    board_cells board;
    board_sets sets;
    bool white_to_move;
    bool illegal;
    std::uint16_t move_count;
    move_text last_move;  // entry `move_count` mod 400 of the move list; empty before the first
};
static_assert(std::is_trivially_copyable_v<position>);

// Whether `cell` is a piece of the side to move: only such pieces have
// targets.
inline bool of_side_to_move(const position& pos, std::uint8_t cell) {
    return cell != 0 && is_black(cell) != pos.white_to_move;
}

void init_position(position& pos);
void init_position(position& pos, move_log& log);  // also empties every entry of the log

// The two-character cell texts: colour 'W', 'B' or '.', piece letter or '.'.
// Cells off the board read as empty.
char cell_colour(const position& pos, int file, int rank);
char cell_piece(const position& pos, int file, int rank);
// Sets a cell from its text ("WK", "BP", ".."); any other text empties the
// cell, and a cell off the board is left alone. For tests and set-up.
void set_cell(position& pos, int file, int rank, std::string_view cell);

// Square text: lower-case file letter and rank digit, "e4".
fixed_text<2> square_text(int file, int rank);
// Appends the square text of a square index to a text, in place.
template <std::size_t N>
void append_square_text(fixed_text<N>& text, int square) {
    text.push_back(file_letter(file_of(square)));
    text.push_back(rank_digit(rank_of(square)));
}

}  // namespace konvert
