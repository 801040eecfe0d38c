// The board as sets of squares, one bit per square (bit square_index): the
// squares and the number of every cell value, which a position keeps beside
// its cells, and the bit count they are read with.
#pragma once

#include <array>
#include <cstdint>

#include "base/byte_scan.h"
#include "chess/types.h"

namespace konvert {

using board_cells = std::array<std::uint8_t, 64>;

// The squares that hold exactly `cell`, sixteen cells compared in one step
// where the processor allows.
inline std::uint64_t squares_holding(const board_cells& board, std::uint8_t cell) {
    return equal_bytes_64(board.data(), cell);
}

// The squares that hold a piece.
inline std::uint64_t occupied_squares(const board_cells& board) {
    return ~squares_holding(board, 0);
}

// The number of bits set, in plain operations for any processor
// (std::popcount becomes a library call on targets without an instruction
// for it). The compiler recognises this form and makes it the POPCNT
// instruction where the target has one: see KONVERT_BIT_COUNT_CLONES.
// Always inlined: a call of its own is the plain form whatever the caller
// is compiled for (the compiler left it out of line in the largest loops).
[[gnu::always_inline]] constexpr int count_bits(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

// The entry points of the move path are compiled twice, for any x86-64
// processor and for those with POPCNT (which counts bits in one
// instruction), and the program takes the form the processor can run when
// it starts; all that is inlined into them counts bits either way. Where the
// compiler cannot, or with KONVERT_PORTABLE, there is the one form.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(KONVERT_PORTABLE) \
    && !defined(__POPCNT__)
#define KONVERT_BIT_COUNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define KONVERT_BIT_COUNT_CLONES
#endif

// The squares and the number of every cell value (of_cell[0] holds the empty
// squares), kept with the cells of a position, so that the move search and
// the checks ask words instead of cells. Positions hold only cells made by
// make_cell, all below 16.
// Made without a board, they are the sets of the empty board.
struct board_sets {
    std::array<std::uint64_t, 16> of_cell{~std::uint64_t{0}};
    std::array<std::uint8_t, 16> count{64};

    std::uint64_t occupied() const { return ~of_cell[0]; }
    // The squares of the pieces of one colour.
    std::uint64_t of_colour(bool black) const {
        const std::size_t colour = black ? black_piece : 0;
        std::uint64_t own        = 0;
        for (int k = pawn; k <= king; ++k)
            own |= of_cell[colour + static_cast<std::size_t>(k)];
        return own;
    }
    // A cell of `square` changed from `before` to `after`.
    void change(int square, std::uint8_t before, std::uint8_t after) {
        of_cell[before & 15u] &= ~square_bit(square);
        of_cell[after & 15u] |= square_bit(square);
        --count[before & 15u];
        ++count[after & 15u];
    }
};

// One compare of the whole board for each cell value: no count waits for
// the one before it.
inline void build_sets(const board_cells& board, board_sets& sets) {
    for (int cell = 0; cell < 16; ++cell) {
        sets.of_cell[static_cast<std::size_t>(cell)] =
            squares_holding(board, static_cast<std::uint8_t>(cell));
        sets.count[static_cast<std::size_t>(cell)] =
            static_cast<std::uint8_t>(count_bits(sets.of_cell[static_cast<std::size_t>(cell)]));
    }
}

}  // namespace konvert
