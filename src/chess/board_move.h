// The steps of reading and making a move, shared by make_move.cpp and the
// move checks, which make candidate moves on a copy of the board alone.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/byte_scan.h"
#include "base/fixed_text.h"
#include "base/line_sink.h"
#include "chess/board_bits.h"
#include "chess/position.h"

namespace konvert {

// A coordinate move as the board reads it.
struct board_move {
    int from;        // square_index
    int to;          // square_index
    char promotion;  // 'N', 'B', 'R', 'Q', or ' ' when the piece keeps its kind
};

// Writes the text of a move: the piece letter, the two squares and the
// promotion letter, if any ("Pe2e4", "Pe7e8Q"). The six characters are put
// together in a register and stored at once: a text built in memory
// character by character and then copied would be read back as a whole word
// while its single characters are still being stored.
inline void put_coord_text(move_text& text, char letter, const board_move& move) {
    const auto byte = [](int c, int place) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(c)) << (8 * place);
    };
    // square_chars[square]: its file letter and rank digit as the first two
    // characters of a word of text.
    static constexpr std::array<std::uint16_t, 64> square_chars = [] {
        std::array<std::uint16_t, 64> table{};
        for (int square = 0; square < 64; ++square)
            table[static_cast<std::size_t>(square)] =
                static_cast<std::uint16_t>(('a' + (square >> 3)) | ('1' + (square & 7)) << 8);
        return table;
    }();
    const std::uint64_t word =
        byte(letter, 0) | std::uint64_t{square_chars[static_cast<std::size_t>(move.from & 63)]} << 8
        | std::uint64_t{square_chars[static_cast<std::size_t>(move.to & 63)]} << 24
        | byte(move.promotion, 5);
    char chars[8];
    store_text_word(chars, word);
    text.assign(std::string_view(chars, 6));
    if (move.promotion == ' ')
        text.truncate(5);
}

// Reads a coordinate move text (its first 10 characters) and applies the
// square test to its squares; false when make_coord_move refuses it.
bool read_coord_move(const position& pos, std::string_view text, board_move& move);

// Plays a read move on a board: the castling rook, the pawn taken en
// passant, the piece itself and its promotion. True when cells other than
// the origin and the destination changed (castling, en passant).
bool play_on_board(std::span<std::uint8_t, 64> board, const board_move& move);

// Whether play_on_board changes cells besides the origin and the
// destination: castling, and a pawn's diagonal move to an empty square.
bool moves_more_cells(std::span<const std::uint8_t, 64> board, const board_move& move);

// The reading part of san_to_coord, for a position whose latch is clear:
// turns `text` to upper case (a "0" becoming "O") and finds the move it
// names, with the promotion letter its coordinate text would carry. False
// when the text is refused.
bool read_san_move(const position& pos, move_text& text, board_move& move);

// The reading part of make_san_move: false when the latch is set, or when
// the text is refused (its line then goes to `sink` and the latch is set).
bool read_to_make(position& pos, move_text text, line_sink& sink, board_move& move);

// Makes a read move that passed the square test, as make_san_move does: the
// count, the board, the side to move, and the last move as its coordinate
// text. Returns play_on_board's answer (cells beyond origin and destination).
bool make_read_move(position& pos, const board_move& move);
// The same, keeping the position's sets of squares up to date.
bool make_read_move(position& pos, board_sets& sets, const board_move& move);

// The two move checks for a move already read: the answers of
// leaves_king_attacked and gives_check for a text that reads as `move` (the
// latch clear, the move past the square test).
bool read_move_leaves_king_attacked(const position& pos, const board_move& move);
bool read_move_gives_check(const position& pos, const board_move& move);
// The same with the position's sets of squares.
bool read_move_leaves_king_attacked(const position& pos, const board_sets& sets,
                                    const board_move& move);
bool read_move_gives_check(const position& pos, const board_sets& sets, const board_move& move);

// The console line for a refused text, in its upper-case form.
void report_illegal(const position& pos, const move_text& text, line_sink& sink);

}  // namespace konvert
