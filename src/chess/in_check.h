// Whether the king of the side to move is attacked, written where the
// caller's code can take it in: for a replay that asks it after every move.
// side_to_move_in_check (move_checks.h) gives the same answer through a call.
#pragma once

#include <bit>
#include <cstdint>

#include "chess/board_bits.h"
#include "chess/kind_steps.h"
#include "chess/position.h"
#include "chess/target_order.h"

namespace konvert {

// Is the king of the side to move attacked by the other side's pieces,
// pawns included? (Of several kings, the one kind_steps::last_king names.)
[[gnu::always_inline]] inline bool king_in_check(const position& pos) {
    const board_sets& sets = pos.sets;
    const bool black       = !pos.white_to_move;
    const int king_square  = kind_steps::last_king(sets.of_cell[make_cell(king, black)]);
    if (king_square < 0)
        return false;
    const auto k = static_cast<std::size_t>(king_square);
    // The attacking side's cells are its kinds with its colour bit: one
    // place to count from.
    const std::uint64_t* const attacking = &sets.of_cell[black ? 0 : black_piece];
    const auto of                        = [&](piece_kind kind) { return attacking[kind]; };
    if (((knight_bits[k] & of(knight)) | (king_bits[k] & of(king))
         | (pawn_attack_bits[black ? 0 : 1][k] & of(pawn)))
        != 0)
        return true;
    // A bishop, rook or queen on a line of its kind through the king attacks
    // it when the squares between them are empty. Most boards have one or two
    // such pieces, each told by the ray from the king toward it, cut where
    // the ray from the piece onward begins. (For a position as it stands
    // this takes fewer steps than reading the first piece of every ray.)
    const std::uint64_t queens = of(queen);
    std::uint64_t sliders =
        (line_bits[0][k] & (of(bishop) | queens)) | (line_bits[1][k] & (of(rook) | queens));
    const std::uint64_t occupied = sets.occupied();
    for (; sliders != 0; sliders &= sliders - 1) {
        const int square            = std::countr_zero(sliders);
        const auto s                = static_cast<std::size_t>(square);
        const int direction         = target_order::ray_orders.direction[k][s];
        const auto d                = static_cast<std::size_t>(direction);
        const std::uint64_t between = ray_bits[k][d] & ~ray_bits[s][d] & ~square_bit(square);
        if ((between & occupied) == 0)
            return true;
    }
    return false;
}

}  // namespace konvert
