// The rays, steps and pawn moves of the board as sets of squares (one bit
// per square, bit square_index), so that the squares a ray reaches up to its
// first piece are found without walking it.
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

// The steps and rays are symmetric: a square is in the set of another exactly
// when that other is in its set (the knight's and the king's steps, and the
// rays of opposite directions). So the sets read from a target square are
// the squares from which a piece of that kind reaches it, and the lists and
// the search for the pieces that reach a square use the same tables.
constexpr std::array<std::uint64_t, 64> reversed(const std::array<std::uint64_t, 64>& sets) {
    std::array<std::uint64_t, 64> table{};
    for (int from = 0; from < 64; ++from)
        for (int to = 0; to < 64; ++to)
            if ((sets[from] & square_bit(to)) != 0)
                table[to] |= square_bit(from);
    return table;
}
static_assert(reversed(knight_bits) == knight_bits && reversed(king_bits) == king_bits);
static_assert([] {
    for (int d = 0; d < 8; ++d) {
        std::array<std::uint64_t, 64> ray{}, opposite{};
        for (int square = 0; square < 64; ++square) {
            ray[square]      = ray_bits[square][d];
            opposite[square] = ray_bits[square][(d + 4) % 8];
        }
        if (reversed(ray) != opposite)
            return false;
    }
    return true;
}());

// A pawn's moves, in the order of its list: the step ahead, the captures
// toward file - 1 and file + 1 (en passant takes the same two squares, after
// them), and the double step from the rank the pawn starts on. The ranks are
// counted in the pawn's forward direction.
enum pawn_move_kind { pawn_ahead, pawn_capture_left, pawn_capture_right, pawn_double_step };
inline constexpr std::array<step, 4> pawn_moves = {{{0, 1}, {-1, 1}, {+1, 1}, {0, 2}}};

// pawn_targets[black][from][move]: the square a pawn of that colour on
// `from` reaches with the move, -1 where it would leave the board and, for
// the double step, for a pawn off its starting rank. A pawn on its last rank
// (set up so) reaches nothing.
inline constexpr std::array<std::array<std::array<std::int8_t, 4>, 64>, 2> pawn_targets = [] {
    std::array<std::array<std::array<std::int8_t, 4>, 64>, 2> table{};
    for (int black = 0; black < 2; ++black)
        for (int from = 0; from < 64; ++from)
            for (int m = 0; m < 4; ++m) {
                const int forward = pawn_forward(black != 0);
                const int file    = file_of(from) + pawn_moves[m].file;
                const int rank    = rank_of(from) + pawn_moves[m].rank * forward;
                const bool starts =
                    m != pawn_double_step || rank_of(from) == pawn_start_rank(black != 0);
                table[black][from][m] = on_board(file, rank) && starts
                                            ? static_cast<std::int8_t>(square_index(file, rank))
                                            : std::int8_t{-1};
            }
    return table;
}();

// pawn_origins[black][move][to]: the same moves read backwards, the squares
// from which a pawn of that colour reaches `to` with the move.
inline constexpr std::array<std::array<std::array<std::uint64_t, 64>, 4>, 2> pawn_origins = [] {
    std::array<std::array<std::array<std::uint64_t, 64>, 4>, 2> table{};
    for (int black = 0; black < 2; ++black)
        for (int m = 0; m < 4; ++m) {
            std::array<std::uint64_t, 64> targets{};
            for (int from = 0; from < 64; ++from)
                if (pawn_targets[black][from][m] >= 0)
                    targets[from] = square_bit(pawn_targets[black][from][m]);
            table[black][m] = reversed(targets);
        }
    return table;
}();

// pawn_attack_bits[black][square]: where the pawns of that colour stand that
// attack `square` with one of their two forward diagonals, their captures.
inline constexpr std::array<std::array<std::uint64_t, 64>, 2> pawn_attack_bits = [] {
    std::array<std::array<std::uint64_t, 64>, 2> table{};
    for (int black = 0; black < 2; ++black)
        for (int square = 0; square < 64; ++square)
            table[black][square] = pawn_origins[black][pawn_capture_left][square]
                                   | pawn_origins[black][pawn_capture_right][square];
    return table;
}();

// pawn_behind_bits[black][square]: the square from which a pawn of that
// colour steps ahead to `square`; pawn_double_step_bits[black][square]: the
// square on the pawn's first rank from which it reaches `square` with its
// double step. Empty where there is no such square.
inline constexpr std::array<std::array<std::uint64_t, 64>, 2> pawn_behind_bits = {
    pawn_origins[0][pawn_ahead], pawn_origins[1][pawn_ahead]};
inline constexpr std::array<std::array<std::uint64_t, 64>, 2> pawn_double_step_bits = {
    pawn_origins[0][pawn_double_step], pawn_origins[1][pawn_double_step]};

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

// The squares the rays of a square reach, each up to and including its first
// occupied square (the whole ray when none is), read from tables, a line of
// two opposite rays at a time. A file is one byte of a set; a rank is one
// bit of every byte, gathered into a byte by one multiplication; a diagonal
// holds one square of each rank, so the bytes of its squares add up, without
// a carry, to a byte of its ranks.
// Along such a byte of eight squares, line_reach[place][occupied] holds the
// squares that the two rays from `place` reach, each up to and including
// its first occupied square (the square itself is left out).
inline constexpr std::array<std::array<std::uint8_t, 256>, 8> line_reach = [] {
    std::array<std::array<std::uint8_t, 256>, 8> table{};
    for (int place = 0; place < 8; ++place)
        for (int occupied = 0; occupied < 256; ++occupied) {
            int reach = 0;
            for (int i = place + 1; i < 8; ++i) {
                reach |= 1 << i;
                if ((occupied >> i & 1) != 0)
                    break;
            }
            for (int i = place - 1; i >= 0; --i) {
                reach |= 1 << i;
                if ((occupied >> i & 1) != 0)
                    break;
            }
            table[place][occupied] = static_cast<std::uint8_t>(reach);
        }
    return table;
}();

// The squares of the first rank, one bit of each byte, and the multiplier
// that gathers the bits of such a set into the top byte, file a lowest.
inline constexpr std::uint64_t first_rank_bits = ray_bits[0][3] | square_bit(0);
inline constexpr std::uint64_t rank_gather     = [] {
    std::uint64_t magic = 0;
    for (int file = 0; file < 8; ++file)
        magic |= square_bit(56 + file - 8 * file);
    return magic;
}();
static_assert(first_rank_bits == byte_ones);
static_assert([] {
    for (unsigned files = 0; files < 256; ++files) {
        std::uint64_t rank = 0;
        for (int file = 0; file < 8; ++file)
            rank |= (files >> file & 1u) != 0 ? square_bit(8 * file) : 0;
        if (((rank * rank_gather) >> 56) != files)
            return false;
    }
    return true;
}());

// A byte of files back as the squares of the first rank.
inline constexpr std::array<std::uint64_t, 256> rank_spread = [] {
    std::array<std::uint64_t, 256> table{};
    for (int files = 0; files < 256; ++files)
        for (int file = 0; file < 8; ++file)
            if ((files >> file & 1) != 0)
                table[files] |= square_bit(8 * file);
    return table;
}();

// The squares of the diagonal through each square with its two rays of
// opposite directions, the square included.
template <int direction>
constexpr std::array<std::uint64_t, 64> diagonal_through() {
    std::array<std::uint64_t, 64> table{};
    for (int square = 0; square < 64; ++square)
        table[square] =
            ray_bits[square][direction] | ray_bits[square][direction + 4] | square_bit(square);
    return table;
}
inline constexpr std::array<std::uint64_t, 64> diagonal_0_bits = diagonal_through<0>();
inline constexpr std::array<std::uint64_t, 64> diagonal_2_bits = diagonal_through<2>();

// The rays along the file (directions 1 and 5), the rank (3 and 7) and a
// diagonal (0 and 4, or 2 and 6) of `square`: the union of their reaches.
inline std::uint64_t file_reach(int square, std::uint64_t occupied) {
    const int shift = square & 56;
    return std::uint64_t{line_reach[square & 7][occupied >> shift & 0xFFu]} << shift;
}
inline std::uint64_t rank_reach(int square, std::uint64_t occupied) {
    const int rank            = square & 7;
    const std::uint64_t files = ((occupied >> rank & first_rank_bits) * rank_gather) >> 56;
    return rank_spread[line_reach[square >> 3][files]] << rank;
}
inline std::uint64_t diagonal_reach(const std::array<std::uint64_t, 64>& diagonal, int square,
                                    std::uint64_t occupied) {
    const std::uint64_t line  = diagonal[square];
    const std::uint64_t ranks = ((occupied & line) * byte_ones) >> 56;
    return (line_reach[square & 7][ranks] * byte_ones) & line;
}

// The first occupied square of a ray (the first piece on it) as a set, 0
// when the ray holds none, in fewer steps: the search takes the edge square
// beyond the ray (h8 or a1) as a stop; it is either not on the ray or, when
// nothing on the ray is occupied, empty, and the answer keeps only an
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

}  // namespace konvert
