// The steps of the move path for a piece whose kind is known where the code
// is compiled: the place of a move in the piece's target list (the lists
// and their reading from a target square, for the search, are
// target_order.h's), the check on the mover's king and making the move.
// The game reader takes the kind from a move word once and goes through the
// search, the check and the move with it, the encoder and the decoder take
// the place and the move so; origins_reaching, target_place, the move checks
// and make_move take the same steps after their own tests of the input.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <type_traits>

#include "base/fixed_text.h"
#include "chess/board_bits.h"
#include "chess/board_move.h"
#include "chess/make_move.h"
#include "chess/move_checks.h"
#include "chess/position.h"
#include "chess/square_tables.h"
#include "chess/target_order.h"
#include "chess/types.h"

namespace konvert {

namespace kind_steps {

// The kinds of piece as types for the steps below: with_kind(kind, otherwise,
// f) answers f(kind_constant<K>{}) for the kind K numbered `kind` (pawn ...
// king), and `otherwise` for any other number. With `by_letter`, `kind` is
// the kind's upper-case letter instead ('P' ... 'K'), one jump for a word's
// piece letter.
template <piece_kind K>
using kind_constant = std::integral_constant<piece_kind, K>;

template <bool by_letter = false, class R, class F>
[[gnu::always_inline]] inline R with_kind(int kind, R otherwise, F&& f) {
    constexpr auto key = [](piece_kind k) { return by_letter ? int{piece_letter(k)} : int{k}; };
    switch (kind) {
        case key(pawn):
            return f(kind_constant<pawn>{});
        case key(knight):
            return f(kind_constant<knight>{});
        case key(bishop):
            return f(kind_constant<bishop>{});
        case key(rook):
            return f(kind_constant<rook>{});
        case key(queen):
            return f(kind_constant<queen>{});
        case key(king):
            return f(kind_constant<king>{});
        default:
            return otherwise;
    }
}

// The place (from 0) of the entry for `to` with the letter `promotion` in
// the target list of the piece on `from`, a piece of kind K of the side to
// move, -1 when the list does not hold it; `count` receives the number of
// entries. `to` is a square of the board.
template <piece_kind K>
[[gnu::always_inline]] inline int place_of(const position& pos, int from, int to, char promotion,
                                           int& count) {
    target_order::entry_place entries{to, promotion};
    target_order::list_in_order<K>(pos, from, entries);
    count = entries.count;
    return entries.place;
}

// The square of the king that is visited last in the order a1, b1, ..., h1,
// a2, ..., h8 (a later king replaces an earlier one), among the squares
// `kings`; -1 when there is none.
inline int last_king(std::uint64_t kings) {
    if (kings == 0)
        return -1;
    if ((kings & (kings - 1)) == 0)
        return std::countr_zero(kings);
    int last = -1;
    for (; kings != 0; kings &= kings - 1) {
        const int square = std::countr_zero(kings);
        if (last < 0 || rank_of(square) > rank_of(last)
            || (rank_of(square) == rank_of(last) && file_of(square) > file_of(last)))
            last = square;
    }
    return last;
}

// The attacking side's pieces as sets of squares: the knights, the kings,
// the pawns, the bishops and queens (along diagonals) and the rooks and
// queens (along files and ranks).
struct attackers {
    std::uint64_t knights, kings, pawns, diagonal, straight;

    // The same pieces less any on `squares`.
    void remove(std::uint64_t squares) {
        knights &= ~squares;
        kings &= ~squares;
        pawns &= ~squares;
        diagonal &= ~squares;
        straight &= ~squares;
    }
};

// The pieces of one side of the board of `sets`.
[[gnu::always_inline]] inline attackers attackers_of(const board_sets& sets, bool black) {
    // The side's cells are its kinds with its colour bit: one place to
    // count from.
    const std::uint64_t* const side = &sets.of_cell[black ? black_piece : 0];
    const auto of                   = [&](piece_kind kind) { return side[kind]; };
    return {of(knight), of(king), of(pawn), of(bishop) | of(queen), of(rook) | of(queen)};
}

// Is `square` among the targets of the attacking pieces `by` (of the colour
// `attacker_black`) on a board whose occupied squares `occupied()` gives
// (asked for only when a ray has to be followed)? Pawns
// attack along their forward diagonals when `pawns_attack`, and are left out
// otherwise. The target lists are read from `square` outwards with their own
// steps and rays, which gives the same answer as gathering them: a knight or
// king on a knight or king step from `square`, a pawn on a square from which
// one of its two captures is `square`, a bishop, rook or queen as the first
// piece on a ray of its kind.
template <class Occupied>
[[gnu::always_inline]] inline bool attacked(const Occupied& occupied, const attackers& by,
                                            int square, bool attacker_black, bool pawns_attack) {
    using target_order::reach_of;
    std::uint64_t steps =
        (reach_of<knight>(square, 0) & by.knights) | (reach_of<king>(square, 0) & by.kings);
    if (pawns_attack)
        steps |= pawn_attack_bits[attacker_black ? 1 : 0][square] & by.pawns;
    if (steps != 0)
        return true;
    // The first pieces on the rays through `square`, only where a piece of
    // the ray's kind stands on one of them.
    const std::uint64_t diagonal = line_bits[0][square] & by.diagonal;
    const std::uint64_t straight = line_bits[1][square] & by.straight;
    if ((diagonal | straight) == 0)
        return false;
    const std::uint64_t on_board = occupied();
    return (target_order::ray_firsts_of<bishop>(square, on_board) & diagonal) != 0
           || (target_order::ray_firsts_of<rook>(square, on_board) & straight) != 0;
}

// Whether a move of a piece of the side to move, which changes the origin
// and the destination alone, leaves the mover's king attacked by the other
// side's pieces other than pawns: the piece placed is no attacker (a
// promotion is never a king), the attackers are those of the board before the
// move less one taken on the destination, and the king stays where it is or,
// when `king_moves` (alone of its colour), goes to the destination.
[[gnu::always_inline]] inline bool plain_move_leaves_king_attacked(const board_sets& sets,
                                                                   const board_move& move,
                                                                   bool black, bool king_moves) {
    const int king_square = king_moves ? move.to : last_king(sets.of_cell[make_cell(king, black)]);
    if (king_square < 0)
        return false;
    const std::uint64_t to = square_bit(move.to);
    attackers by           = attackers_of(sets, !black);
    by.remove(to);
    const auto occupied = [&] { return (sets.occupied() & ~square_bit(move.from)) | to; };
    return attacked(occupied, by, king_square, !black, false);
}

// A king's move from the e-file to the c- or g-file of its rank (1 or 8),
// which takes the rook along.
inline bool castling_move(const board_move& move) {
    const int rank = rank_of(move.from);
    return file_of(move.from) == 5 && end_rank(rank) && rank_of(move.to) == rank
           && (file_of(move.to) == 3 || file_of(move.to) == 7);
}

// A pawn's diagonal move to an empty square, which takes the pawn beside it.
inline bool en_passant_move(std::uint8_t taken, const board_move& move) {
    return taken == 0 && file_of(move.from) != file_of(move.to);
}

// read_move_leaves_king_attacked for a move of a piece of kind K of the
// side to move.
template <piece_kind K>
[[gnu::always_inline]] inline bool mover_leaves_king_attacked(const position& pos,
                                                              const board_move& move) {
    const bool black = !pos.white_to_move;
    if constexpr (K == pawn) {
        if (en_passant_move(pos.board[static_cast<std::size_t>(move.to)], move))
            return read_move_leaves_king_attacked(pos, move);
    } else if constexpr (K == king) {
        if (castling_move(move) || move.promotion != ' '
            || pos.sets.of_cell[make_cell(king, black)] != square_bit(move.from))
            return read_move_leaves_king_attacked(pos, move);
    }
    return plain_move_leaves_king_attacked(pos.sets, move, black, K == king);
}

// The last move of a position as the coordinate text of the move: a copy
// of a text, or a text made in a register stored in place.
inline void put_last_move(position& pos, const move_text& text) {
    pos.last_move = text;
}
inline void put_last_move(position& pos, const coord_word& text) {
    text.put(pos.last_move);
}

// Makes a move that changes the origin and the destination alone, as
// make_move does: the count, the board, the side to move, the last move
// as `text` (the coordinate text of the move, a move_text or a coord_word)
// and the sets.
template <class Text>
[[gnu::always_inline]] inline void make_plain_move(position& pos, const board_move& move,
                                                   std::uint8_t mover, std::uint8_t taken,
                                                   const Text& text) {
    const std::uint8_t placed = move.promotion == ' '
                                    ? mover
                                    : make_cell(kind_from_letter(move.promotion), is_black(mover));
    ++pos.move_count;
    pos.board[static_cast<std::size_t>(move.to)]   = placed;
    pos.board[static_cast<std::size_t>(move.from)] = 0;
    pos.white_to_move                              = !pos.white_to_move;
    put_last_move(pos, text);
    pos.sets.change(move.from, mover, 0);
    pos.sets.change(move.to, taken, placed);
}

// make_move for a move of a piece of kind K, whose coordinate text is
// `text` (a move_text or a coord_word).
template <piece_kind K, class Text>
[[gnu::always_inline]] inline void make_move_of(position& pos, const board_move& move,
                                                const Text& text) {
    const std::uint8_t mover = pos.board[static_cast<std::size_t>(move.from)];
    const std::uint8_t taken = pos.board[static_cast<std::size_t>(move.to)];
    if constexpr (K == pawn) {
        if (en_passant_move(taken, move)) {
            make_move(pos, move);
            return;
        }
    } else if constexpr (K == king) {
        if (castling_move(move)) {
            make_move(pos, move);
            return;
        }
    }
    make_plain_move(pos, move, mover, taken, text);
}

}  // namespace kind_steps

}  // namespace konvert
