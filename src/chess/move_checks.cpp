// The two move checks. Each one answers whether the king's square is among
// the targets of the attacking side's pieces after the move, by the one test
// of the move path (kind_steps::attacked), which reads those target lists
// from the king's square outwards; for gives_check the pawns attack too.
// Castling entries are never a king's square (their squares are empty). The
// pieces after the move are the sets of squares of the board before it with
// the origin and the destination corrected; only castling and en passant,
// which change more cells, are played on a copy of the position.
#include "chess/move_checks.h"

#include <bit>

#include "chess/board_bits.h"
#include "chess/board_move.h"
#include "chess/in_check.h"
#include "chess/kind_steps.h"
#include "chess/make_move.h"
#include "chess/square_tables.h"
#include "chess/target_order.h"

namespace konvert {

namespace {

using kind_steps::attacked;
using kind_steps::attackers;
using kind_steps::attackers_of;
using kind_steps::last_king;

// The attacking side's pieces after a move that changes the origin and the
// destination alone (`both`): those of the board before it lose both
// squares, and the piece placed on the destination (`to`), the mover or its
// promotion, is one of them when it has their colour.
attackers attackers_after(const board_sets& sets, bool black, std::uint64_t both, std::uint64_t to,
                          std::uint8_t placed) {
    attackers by = attackers_of(sets, black);
    by.remove(both);
    if (placed == 0 || is_black(placed) != black)
        return by;
    switch (kind_of(placed)) {
        case knight:
            by.knights |= to;
            break;
        case king:
            by.kings |= to;
            break;
        case pawn:
            by.pawns |= to;
            break;
        case bishop:
            by.diagonal |= to;
            break;
        case rook:
            by.straight |= to;
            break;
        case queen:
            by.diagonal |= to;
            by.straight |= to;
            break;
        default:
            break;
    }
    return by;
}

// Castling or en passant, which change more cells: the move made on a copy.
bool king_attacked_after_copy(const position& pos, const board_move& move, bool pawns_attack,
                              bool king_black) {
    position copy = pos;
    make_move(copy, move);
    const board_sets& after = copy.sets;
    const int king_square   = last_king(after.of_cell[make_cell(king, king_black)]);
    return king_square >= 0
           && attacked([&] { return after.occupied(); }, attackers_of(after, !king_black),
                       king_square, !king_black, pawns_attack);
}

KONVERT_BIT_COUNT_CLONES
bool king_attacked_after(const position& pos, const board_move& move, bool pawns_attack,
                         bool king_black) {
    if (moves_more_cells(pos, move))
        return king_attacked_after_copy(pos, move, pawns_attack, king_black);
    // Otherwise the board after the move differs in the origin, now empty,
    // and the destination, now holding the mover or its promotion.
    const board_sets& sets    = pos.sets;
    const std::uint8_t mover  = pos.board[static_cast<std::size_t>(move.from)];
    const std::uint8_t placed = move.promotion == ' '
                                    ? mover
                                    : make_cell(kind_from_letter(move.promotion), is_black(mover));
    const std::uint64_t both  = square_bit(move.from) | square_bit(move.to);
    const std::uint64_t to    = square_bit(move.to);
    const std::uint8_t own    = make_cell(king, king_black);
    const int king_square     = last_king((sets.of_cell[own] & ~both) | (placed == own ? to : 0));
    if (king_square < 0)
        return false;
    const bool black    = !king_black;
    const auto occupied = [&] { return (sets.occupied() & ~square_bit(move.from)) | to; };
    return attacked(occupied, attackers_after(sets, black, both, to, placed), king_square, black,
                    pawns_attack);
}

}  // namespace

KONVERT_BIT_COUNT_CLONES
bool read_move_leaves_king_attacked(const position& pos, const board_move& move) {
    const board_sets& sets = pos.sets;
    // The king of the side that moves, attacked by the other side's pieces
    // other than pawns.
    const bool black              = !pos.white_to_move;
    const std::uint8_t mover      = pos.board[static_cast<std::size_t>(move.from)];
    const std::uint8_t taken      = pos.board[static_cast<std::size_t>(move.to)];
    const std::uint64_t own_kings = sets.of_cell[make_cell(king, black)];
    const bool king_moves         = kind_of(mover) == king;
    const bool en_passant = kind_of(mover) == pawn && kind_steps::en_passant_move(taken, move);
    const bool castling   = king_moves && kind_steps::castling_move(move);
    if (is_black(mover) != black || en_passant
        || (king_moves
            && (castling || move.promotion != ' ' || own_kings != square_bit(move.from))))
        return king_attacked_after(pos, move, false, black);
    // A piece of the side to move on a move that changes the origin and the
    // destination alone.
    return kind_steps::plain_move_leaves_king_attacked(sets, move, black, king_moves);
}

KONVERT_BIT_COUNT_CLONES
bool read_move_gives_check(const position& pos, const board_move& move) {
    // The other side's king, attacked by the mover's pieces, pawns included.
    return king_attacked_after(pos, move, true, pos.white_to_move);
}

KONVERT_BIT_COUNT_CLONES
bool side_to_move_in_check(const position& pos) {
    return king_in_check(pos);
}

bool leaves_king_attacked(const position& pos, const move_text& move) {
    board_move m;
    return read_coord_move(pos, move.view(), m) && read_move_leaves_king_attacked(pos, m);
}

bool gives_check(const position& pos, const move_text& move, line_sink& sink) {
    if (pos.illegal)
        return false;
    move_text text = move;
    board_move m;
    if (!read_san_move(pos, text, m)) {
        report_illegal(pos, text, sink);
        return false;
    }
    return read_move_gives_check(pos, m);
}

}  // namespace konvert
