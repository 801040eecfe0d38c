// The position: the board, whose turn it is, the last move made, the move
// count and the `illegal` latch. A plain value that the move checks copy for
// every candidate move, so it is kept small.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "base/fixed_text.h"

namespace konvert {

// Squares are numbered file-major, in the board's scan order a1, a2, ..., a8,
// b1, ..., h8: index = (file - 1) * 8 + (rank - 1), files and ranks from 1.
constexpr int square_index(int file, int rank) {
    return (file - 1) * 8 + (rank - 1);
}
// For the squares 0..63 (shifts, which cost less than a signed division).
constexpr int file_of(int square) {
    return (square >> 3) + 1;
}
constexpr int rank_of(int square) {
    return (square & 7) + 1;
}
constexpr bool on_board(int file, int rank) {
    return file >= 1 && file <= 8 && rank >= 1 && rank <= 8;
}

// A cell holds 0 for an empty square, else a kind (low three bits) and the
// colour (black_piece set for black).
enum piece_kind : std::uint8_t {
    no_piece = 0,
    pawn     = 1,
    knight   = 2,
    bishop   = 3,
    rook     = 4,
    queen    = 5,
    king     = 6
};
constexpr std::uint8_t black_piece = 8;
constexpr std::uint8_t kind_of(std::uint8_t cell) {
    return cell & 7;
}
constexpr bool is_black(std::uint8_t cell) {
    return (cell & black_piece) != 0;
}
constexpr std::uint8_t make_cell(piece_kind kind, bool black) {
    // black_piece is 8: the colour bit without a branch.
    static_assert(black_piece == 8);
    return static_cast<std::uint8_t>(kind | static_cast<unsigned>(black) << 3);
}
// "KQRBNP" letters of the kinds; '.' for no piece.
constexpr char piece_letter(piece_kind kind) {
    return kind <= king ? ".PNBRQK"[kind] : '.';
}
// The kind of an upper-case piece letter; no_piece for anything else.
constexpr piece_kind kind_from_letter(char letter) {
    switch (letter) {
        case 'P':
            return pawn;
        case 'N':
            return knight;
        case 'B':
            return bishop;
        case 'R':
            return rook;
        case 'Q':
            return queen;
        case 'K':
            return king;
        default:
            return no_piece;
    }
}

// The 401-entry list of the moves made; only a position's owner that wants the
// whole history keeps one beside the position (the copies made by the move
// checks need only the last move). The move that brings the count to n is in
// entry n mod 400.
struct move_log {
    std::array<move_text, 401> moves;
};

struct position {
    std::array<std::uint8_t, 64> board;
    bool white_to_move;
    bool illegal;
    std::uint16_t move_count;
    move_text last_move;  // entry `move_count` mod 400 of the move list; empty before the first
};
static_assert(std::is_trivially_copyable_v<position>);
static_assert(sizeof(position) <= 96, "the move checks copy a position for every candidate");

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
    text.push_back(static_cast<char>('a' - 1 + file_of(square)));
    text.push_back(static_cast<char>('0' + rank_of(square)));
}

}  // namespace konvert
