// Precomputed squares around every square of the board: the knight's and the
// king's targets and the rays of the long-range pieces, each in the order in
// which the target lists name them.
#pragma once

#include <array>
#include <cstdint>

#include "chess/position.h"

namespace konvert {

// Up to eight squares, in a fixed order; squares off the board are left out,
// which keeps the order of the others.
struct square_list {
    std::uint8_t count = 0;
    std::array<std::uint8_t, 8> squares{};
};

struct step {
    int file, rank;
};

// The order of these steps is binding: a move is stored as its place in the
// target list.
inline constexpr std::array<step, 8> knight_steps = {
    {{-1, -2}, {-2, -1}, {-2, +1}, {-1, +2}, {+1, +2}, {+2, +1}, {+2, -1}, {+1, -2}}};

// The queen's directions and the king's neighbours, in their binding order.
// The bishop walks the even entries, the rook the odd ones, each in this order.
inline constexpr std::array<step, 8> directions = {
    {{-1, +1}, {0, +1}, {+1, +1}, {+1, 0}, {+1, -1}, {0, -1}, {-1, -1}, {-1, 0}}};

constexpr bool diagonal_direction(int direction) {
    return direction % 2 == 0;
}

constexpr std::array<square_list, 64> targets_of(const std::array<step, 8>& steps) {
    std::array<square_list, 64> table{};
    for (int square = 0; square < 64; ++square) {
        square_list& list = table[square];
        for (const step& s : steps) {
            const int file = file_of(square) + s.file;
            const int rank = rank_of(square) + s.rank;
            if (on_board(file, rank))
                list.squares[list.count++] = static_cast<std::uint8_t>(square_index(file, rank));
        }
    }
    return table;
}

inline constexpr std::array<square_list, 64> knight_targets = targets_of(knight_steps);
inline constexpr std::array<square_list, 64> king_targets   = targets_of(directions);

// ray_squares[square][direction]: the squares from the one next to `square`
// to the edge of the board, nearest first (at most 7).
constexpr std::array<std::array<square_list, 8>, 64> make_rays() {
    std::array<std::array<square_list, 8>, 64> table{};
    for (int square = 0; square < 64; ++square) {
        for (int d = 0; d < 8; ++d) {
            square_list& ray = table[square][d];
            int file         = file_of(square) + directions[d].file;
            int rank         = rank_of(square) + directions[d].rank;
            while (on_board(file, rank)) {
                ray.squares[ray.count++] = static_cast<std::uint8_t>(square_index(file, rank));
                file += directions[d].file;
                rank += directions[d].rank;
            }
        }
    }
    return table;
}

inline constexpr std::array<std::array<square_list, 8>, 64> ray_squares = make_rays();

// The cell at (file, rank); a cell off the board reads as empty.
inline std::uint8_t cell_at(const std::array<std::uint8_t, 64>& board, int file, int rank) {
    return on_board(file, rank) ? board[square_index(file, rank)] : std::uint8_t{0};
}

// The colour part of the square test: the target is empty or holds a piece
// of the other colour than `mover` (a non-empty cell).
inline bool open_to(std::uint8_t mover, std::uint8_t target) {
    return target == 0 || ((mover ^ target) & black_piece) != 0;
}

// The square test (see test_squares).
inline bool squares_pass(const position& pos, int from_file, int from_rank, int to_file,
                         int to_rank) {
    if (pos.illegal || !on_board(from_file, from_rank) || !on_board(to_file, to_rank))
        return false;
    const std::uint8_t from = pos.board[square_index(from_file, from_rank)];
    return from != 0 && open_to(from, pos.board[square_index(to_file, to_rank)]);
}

}  // namespace konvert
