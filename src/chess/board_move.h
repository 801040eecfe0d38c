// A move as the board reads it, and its coordinate text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/byte_scan.h"
#include "base/fixed_text.h"
#include "chess/types.h"

namespace konvert {

// A coordinate move as the board reads it.
struct board_move {
    int from;        // square_index
    int to;          // square_index
    char promotion;  // 'N', 'B', 'R', 'Q', or ' ' when the piece keeps its kind
};

// The text of a move: the piece letter, the two squares and the promotion
// letter, if any ("Pe2e4", "Pe7e8Q"), as a word of text (the first
// character in its low 8 bits) and its length. The characters are put
// together in a register and stored at once, wherever the text is wanted: a
// text built in memory character by character and then copied would be read
// back as a whole word while its single characters are still being stored.
struct coord_word {
    std::uint64_t chars;
    std::size_t size;

    void put(move_text& text) const {
        static_assert(move_text::capacity >= 8);
        store_text_word(text.data(), chars);
        text.set_size(size);
    }
};

// The square text of every square (its file letter and rank digit) as the
// first two characters of a word of text, the letter in the low byte.
inline constexpr std::array<std::uint16_t, 64> square_text_chars = [] {
    std::array<std::uint16_t, 64> table{};
    for (int square = 0; square < 64; ++square)
        table[static_cast<std::size_t>(square)] = static_cast<std::uint16_t>(
            file_letter(file_of(square)) | rank_digit(rank_of(square)) << 8);
    return table;
}();

// The square text of a square as the low 16 bits of a word of text.
inline std::uint64_t square_text_bits(int square) {
    return square_text_chars[static_cast<std::size_t>(square & 63)];
}

inline coord_word coord_word_of(char letter, const board_move& move) {
    const auto byte = [](int c, int place) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(c)) << (8 * place);
    };
    const std::uint64_t word = byte(letter, 0) | square_text_bits(move.from) << 8
                               | square_text_bits(move.to) << 24 | byte(move.promotion, 5);
    return {word, move.promotion == ' ' ? std::size_t{5} : std::size_t{6}};
}

// Writes the text of a move.
inline void put_coord_text(move_text& text, char letter, const board_move& move) {
    coord_word_of(letter, move).put(text);
}

}  // namespace konvert
