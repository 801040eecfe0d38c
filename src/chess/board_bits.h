// The board as sets of squares, one bit per square (bit square_index): which
// squares are occupied, which hold a given cell, and the rays as masks, so
// that the first piece on a ray is found without walking it.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "chess/position.h"
#include "chess/square_tables.h"

namespace konvert {

using board_cells = std::array<std::uint8_t, 64>;

constexpr std::uint64_t square_bit(int square) {
    return std::uint64_t{1} << square;
}

// The squares that hold exactly `cell`. With SSE2 (every x86-64 processor)
// sixteen cells are compared at once.
inline std::uint64_t squares_holding(const board_cells& board, std::uint8_t cell) {
    std::uint64_t squares = 0;
#if defined(__SSE2__)
    const __m128i pattern = _mm_set1_epi8(static_cast<char>(cell));
    for (int i = 0; i < 4; ++i) {
        const __m128i cells =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(board.data() + 16 * i));
        const auto equal =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(cells, pattern)));
        squares |= std::uint64_t{equal} << (16 * i);
    }
#else
    for (int square = 0; square < 64; ++square)
        squares |= std::uint64_t{board[static_cast<std::size_t>(square)] == cell} << square;
#endif
    return squares;
}

// The squares that hold a piece.
inline std::uint64_t occupied_squares(const board_cells& board) {
    return ~squares_holding(board, 0);
}

// ray_bits[square][direction]: the squares of ray_squares as a mask.
inline constexpr std::array<std::array<std::uint64_t, 8>, 64> ray_bits = [] {
    std::array<std::array<std::uint64_t, 8>, 64> table{};
    for (int square = 0; square < 64; ++square)
        for (int d = 0; d < 8; ++d)
            for (int i = 0; i < ray_squares[square][d].count; ++i)
                table[square][d] |= square_bit(ray_squares[square][d].squares[i]);
    return table;
}();

// Along a direction whose step raises the square number, the nearest square
// of a ray is its lowest bit; along the others its highest.
constexpr bool rising_direction(int direction) {
    const step s = directions[static_cast<std::size_t>(direction)];
    return s.file * 8 + s.rank > 0;
}

// The first square of the ray from `square` in `direction` that is in
// `occupied`; 64 when there is none.
inline int first_on_ray(int square, int direction, std::uint64_t occupied) {
    const std::uint64_t blockers = ray_bits[square][direction] & occupied;
    if (blockers == 0)
        return 64;
    return rising_direction(direction) ? std::countr_zero(blockers)
                                       : 63 - std::countl_zero(blockers);
}

}  // namespace konvert
