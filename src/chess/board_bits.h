// The rays, steps and pawn moves of the board as sets of squares (one bit
// per square, bit square_index), so that the first piece on a ray is found
// without walking it.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "chess/position.h"
#include "chess/square_sets.h"
#include "chess/square_tables.h"

namespace konvert {

// ray_bits[square][direction]: the squares of ray_squares as a mask.
inline constexpr std::array<std::array<std::uint64_t, 8>, 64> ray_bits = [] {
    std::array<std::array<std::uint64_t, 8>, 64> table{};
    for (int square = 0; square < 64; ++square)
        for (int d = 0; d < 8; ++d)
            for (int i = 0; i < ray_squares[square][d].count; ++i)
                table[square][d] |= square_bit(ray_squares[square][d].squares[i]);
    return table;
}();

// The squares of a square list as a mask.
constexpr std::array<std::uint64_t, 64> list_bits(const std::array<square_list, 64>& lists) {
    std::array<std::uint64_t, 64> table{};
    for (int square = 0; square < 64; ++square)
        for (int i = 0; i < lists[square].count; ++i)
            table[square] |= square_bit(lists[square].squares[i]);
    return table;
}
inline constexpr std::array<std::uint64_t, 64> knight_bits = list_bits(knight_targets);
inline constexpr std::array<std::uint64_t, 64> king_bits   = list_bits(king_targets);

// All squares of the diagonal rays, and of the rays along a file or rank.
inline constexpr std::array<std::array<std::uint64_t, 64>, 2> line_bits = [] {
    std::array<std::array<std::uint64_t, 64>, 2> table{};
    for (int square = 0; square < 64; ++square)
        for (int d = 0; d < 8; ++d)
            table[diagonal_direction(d) ? 0 : 1][square] |= ray_bits[square][d];
    return table;
}();

// pawn_attack_bits[black][square]: where the pawns of that colour stand that
// attack `square` with one of their two forward diagonals.
inline constexpr std::array<std::array<std::uint64_t, 64>, 2> pawn_attack_bits = [] {
    std::array<std::array<std::uint64_t, 64>, 2> table{};
    for (int black = 0; black < 2; ++black)
        for (int square = 0; square < 64; ++square) {
            const int rank = rank_of(square) - (black != 0 ? -1 : 1);
            for (const int file : {file_of(square) - 1, file_of(square) + 1})
                if (on_board(file, rank))
                    table[black][square] |= square_bit(square_index(file, rank));
        }
    return table;
}();

// pawn_behind_bits[black][square]: the square from which a pawn of that
// colour steps ahead to `square`; pawn_double_step_bits[black][square]: the
// square on the pawn's first rank from which it reaches `square` with its
// double step. Empty where there is no such square.
inline constexpr std::array<std::array<std::uint64_t, 64>, 2> pawn_behind_bits = [] {
    std::array<std::array<std::uint64_t, 64>, 2> table{};
    for (int black = 0; black < 2; ++black)
        for (int square = 0; square < 64; ++square) {
            const int rank = rank_of(square) - (black != 0 ? -1 : 1);
            if (on_board(file_of(square), rank))
                table[black][square] = square_bit(square_index(file_of(square), rank));
        }
    return table;
}();
inline constexpr std::array<std::array<std::uint64_t, 64>, 2> pawn_double_step_bits = [] {
    std::array<std::array<std::uint64_t, 64>, 2> table{};
    for (int square = 0; square < 64; ++square) {
        if (rank_of(square) == 4)
            table[0][square] = square_bit(square_index(file_of(square), 2));
        if (rank_of(square) == 5)
            table[1][square] = square_bit(square_index(file_of(square), 7));
    }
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

// The same without a branch, as a set: the bit of the first square of the
// ray that is in `occupied`, 0 when there is none. The search takes the edge
// square beyond the ray (h8 or a1) as a stop; it is either not on the ray or,
// when nothing on the ray is occupied, empty, and the answer keeps only an
// occupied square of the ray.
template <int direction>
std::uint64_t first_bit_on_ray(int square, std::uint64_t occupied) {
    const std::uint64_t ray      = ray_bits[square][direction];
    const std::uint64_t blockers = ray & occupied;
    std::uint64_t first          = 0;
    if constexpr (rising_direction(direction)) {
        const std::uint64_t stopped = blockers | square_bit(63);
        first                       = stopped & (0 - stopped);
    } else {
        first = square_bit(63 - std::countl_zero(blockers | 1u));
    }
    return first & blockers;
}

// The squares of the ray up to and including the first one in `occupied`,
// the whole ray when none is; also without a branch.
template <int direction>
std::uint64_t ray_reach(int square, std::uint64_t occupied) {
    const std::uint64_t ray      = ray_bits[square][direction];
    const std::uint64_t blockers = ray & occupied;
    if constexpr (rising_direction(direction)) {
        const std::uint64_t stopped = blockers | square_bit(63);
        const std::uint64_t first   = stopped & (0 - stopped);
        return ray & (first | (first - 1));
    } else {
        const std::uint64_t first = square_bit(63 - std::countl_zero(blockers | 1u));
        return ray & ~(first - 1);
    }
}

// The first pieces on the four diagonal rays from `square` (diagonal) or on
// the four rays along its file and rank, as a set.
inline std::uint64_t first_bits_on_lines(int square, std::uint64_t occupied, bool diagonal) {
    if (diagonal)
        return first_bit_on_ray<0>(square, occupied) | first_bit_on_ray<2>(square, occupied)
               | first_bit_on_ray<4>(square, occupied) | first_bit_on_ray<6>(square, occupied);
    return first_bit_on_ray<1>(square, occupied) | first_bit_on_ray<3>(square, occupied)
           | first_bit_on_ray<5>(square, occupied) | first_bit_on_ray<7>(square, occupied);
}

}  // namespace konvert
