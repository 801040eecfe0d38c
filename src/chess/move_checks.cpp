// The two move checks. Each one answers whether the king's square is among
// the targets of the attacking side's pieces after the move. Instead of
// gathering those target lists, they are read from the king's square
// outwards with the lists' own steps and rays, which gives the same result:
// a knight or king of the attacking side on a knight or king step from the
// king's square, a bishop, rook or queen as the first piece on a ray of its
// kind, and for gives_check a pawn on a square from which one of its two
// captures is the king's.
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

using kind_steps::last_king;

// The attacking side's pieces as sets of squares: the knights, the kings,
// the pawns, the bishops and queens (along diagonals) and the rooks and
// queens (along files and ranks).
struct attackers {
    std::uint64_t knights, kings, pawns, diagonal, straight;
};

// Is `square` among the targets of the attacking pieces, pawns attacking
// their forward diagonals when `pawns_attack`, and left out otherwise? A
// bishop, rook or queen attacks as the first piece on a ray of its kind.
bool attacked(std::uint64_t occupied, const attackers& by, int square, bool attacker_black,
              bool pawns_attack) {
    if ((knight_bits[square] & by.knights) != 0 || (king_bits[square] & by.kings) != 0)
        return true;
    if (pawns_attack && (pawn_attack_bits[attacker_black ? 1 : 0][square] & by.pawns) != 0)
        return true;
    // The first pieces on the rays through `square`, only where a piece of
    // the ray's kind stands on one of them.
    const std::uint64_t diagonal = line_bits[0][square] & by.diagonal;
    const std::uint64_t straight = line_bits[1][square] & by.straight;
    return (diagonal != 0
            && (target_order::ray_firsts_of<bishop>(square, occupied) & diagonal) != 0)
           || (straight != 0
               && (target_order::ray_firsts_of<rook>(square, occupied) & straight) != 0);
}

attackers attackers_of(const board_sets& sets, bool black) {
    const auto of = [&](piece_kind kind) { return sets.of_cell[make_cell(kind, black)]; };
    return {of(knight), of(king), of(pawn), of(bishop) | of(queen), of(rook) | of(queen)};
}

KONVERT_BIT_COUNT_CLONES
bool king_attacked_after(const position& pos, const board_move& move, bool pawns_attack,
                         bool king_black) {
    const board_sets& sets = pos.sets;
    const std::uint8_t own = make_cell(king, king_black);
    if (moves_more_cells(pos, move)) {
        // Castling or en passant: the move made on a copy.
        position copy = pos;
        make_move(copy, move);
        const board_sets& after = copy.sets;
        const int king_square   = last_king(after.of_cell[own]);
        return king_square >= 0
               && attacked(after.occupied(), attackers_of(after, !king_black), king_square,
                           !king_black, pawns_attack);
    }
    // Otherwise the board after the move differs in the origin, now empty,
    // and the destination, now holding the mover or its promotion: the sets
    // of the board before it lose both squares, and the set of the piece
    // placed gains the destination.
    const std::uint8_t mover  = pos.board[static_cast<std::size_t>(move.from)];
    const std::uint8_t placed = move.promotion == ' '
                                    ? mover
                                    : make_cell(kind_from_letter(move.promotion), is_black(mover));
    const std::uint64_t both  = square_bit(move.from) | square_bit(move.to);
    const std::uint64_t to    = square_bit(move.to);
    const auto after          = [&](std::uint8_t cell) {
        return (sets.of_cell[cell] & ~both) | (placed == cell ? to : 0);
    };
    const int king_square = last_king(after(own));
    if (king_square < 0)
        return false;
    const bool black = !king_black;
    attackers by     = attackers_of(sets, black);
    by.knights &= ~both;
    by.kings &= ~both;
    by.pawns &= ~both;
    by.diagonal &= ~both;
    by.straight &= ~both;
    if (placed != 0 && is_black(placed) == black) {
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
    }
    const std::uint64_t occupied = (sets.occupied() & ~square_bit(move.from)) | to;
    return attacked(occupied, by, king_square, black, pawns_attack);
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
