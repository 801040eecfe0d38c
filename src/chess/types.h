// The words of the board: squares, files, ranks, colours and kinds of piece,
// with the letters and digits in which they are written.
#pragma once

#include <cstdint>

#include "base/text_rules.h"

namespace konvert {

// Files and ranks count from 1: files 1..8 are a..h, ranks 1..8 the ranks.
// Squares are numbered file-major, in the board's scan order a1, a2, ...,
// a8, b1, ..., h8: index = (file - 1) * 8 + (rank - 1).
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
constexpr std::uint64_t square_bit(int square) {
    return std::uint64_t{1} << square;
}

// The letters and digits of square texts ("e4"): the lower-case file letter
// and the rank digit.
constexpr char file_letter(int file) {
    return static_cast<char>('a' - 1 + file);
}
constexpr char rank_digit(int rank) {
    return static_cast<char>('0' + rank);
}
constexpr bool is_file_letter(char c) {
    return c >= 'a' && c <= 'h';
}
constexpr bool is_rank_digit(char c) {
    return c >= '1' && c <= '8';
}

// Where a square text is read: the file letter case-insensitively (its
// upper-case code minus 64), the rank as the digit's code minus 48. Any
// other character gives a number outside 1..8.
constexpr int file_number(char c) {
    return upper_ascii(c) - 64;
}
constexpr int rank_number(char c) {
    return c - 48;
}
// The square of a well-formed square text with a lower-case file letter.
constexpr int square_of(char file_char, char rank_char) {
    return square_index(file_char - 'a' + 1, rank_char - '0');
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

// The side of a colour: its first rank, the rank its pawns start from, the
// step forward of its pawns and the rank on which they promote.
constexpr int first_rank(bool black) {
    return black ? 8 : 1;
}
constexpr int pawn_start_rank(bool black) {
    return black ? 7 : 2;
}
constexpr int pawn_forward(bool black) {
    return black ? -1 : 1;
}
constexpr int last_rank(bool black) {
    return black ? 1 : 8;
}
// The first or the last rank: where a king castles, and where the board
// makes a pawn that reaches it promote, whatever its colour.
constexpr bool end_rank(int rank) {
    return rank == 1 || rank == 8;
}

// "KQRBNP" letters of the kinds; '.' for no piece.
constexpr char piece_letter(piece_kind kind) {
    return kind <= king ? ".PNBRQK"[kind] : '.';
}
constexpr char piece_letter_of(std::uint8_t cell) {
    return piece_letter(static_cast<piece_kind>(kind_of(cell)));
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
// The letters a pawn may promote to, in the order of the target list.
constexpr bool is_promotion_letter(char c) {
    return c == 'Q' || c == 'R' || c == 'B' || c == 'N';
}

}  // namespace konvert
