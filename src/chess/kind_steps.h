// The steps of the move path for a piece whose kind is known where the code
// is compiled: the origins of a move to a square, the place of a move in the
// piece's target list, the check on the mover's king and making the move.
// The game reader takes the kind from a move word once and goes through all
// of them with it; origins_reaching, target_place, the move checks and
// make_read_move take the same steps after their own tests of the input.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <type_traits>

#include "base/fixed_text.h"
#include "chess/board_bits.h"
#include "chess/board_move.h"
#include "chess/position.h"
#include "chess/square_tables.h"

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

constexpr char file_char(int file) {
    return static_cast<char>('a' - 1 + file);
}
constexpr char rank_char(int rank) {
    return static_cast<char>('0' + rank);
}

// The number of king steps from square a to square b: along a ray, the
// place of b on the ray from a, counted from 1.
inline int steps_between(int a, int b) {
    const int files = file_of(a) > file_of(b) ? file_of(a) - file_of(b) : file_of(b) - file_of(a);
    const int ranks = rank_of(a) > rank_of(b) ? rank_of(a) - rank_of(b) : rank_of(b) - rank_of(a);
    return files > ranks ? files : ranks;
}

// Castling asks for the board alone: the squares between the king's square
// on the e-file and the corner empty, and the own rook in the corner.
inline bool short_castling_open(const board_cells& b, int rank, std::uint8_t own_rook) {
    return cell_at(b, 6, rank) == 0 && cell_at(b, 7, rank) == 0 && cell_at(b, 8, rank) == own_rook;
}
inline bool long_castling_open(const board_cells& b, int rank, std::uint8_t own_rook) {
    return cell_at(b, 2, rank) == 0 && cell_at(b, 3, rank) == 0 && cell_at(b, 4, rank) == 0
           && cell_at(b, 1, rank) == own_rook;
}

// The en passant test reads the last move's text alone: exactly "P", the
// neighbouring file, the rank two ahead of the pawn, the same file and the
// pawn's own rank.
inline bool double_step_beside(const move_text& last, int file, int rank, int forward) {
    return last.size() == 5 && last[0] == 'P' && last[1] == file_char(file)
           && last[2] == rank_char(rank + 2 * forward) && last[3] == file_char(file)
           && last[4] == rank_char(rank);
}

// The squares holding `cell`, a piece of kind K of the side to move, whose
// target lists hold `to`, which is empty or holds a piece of the other
// colour; each rule of the lists read backwards. Knight and king steps are
// symmetric: a piece one step from `to` reaches it. So does a long-range
// piece that is the first piece on a ray from `to`, the ray being of its
// kind.
template <piece_kind K>
[[gnu::always_inline]] inline std::uint64_t origins_of(const position& pos, const board_sets& sets,
                                                       std::uint8_t cell, int to) {
    const std::uint64_t pieces = sets.of_cell[cell];
    if constexpr (K == knight) {
        return knight_bits[to] & pieces;
    } else if constexpr (K == king) {
        std::uint64_t origins = king_bits[to] & pieces;
        const bool white      = pos.white_to_move;
        const int rank        = white ? 1 : 8;
        const int from        = square_index(5, rank);
        if (pos.board[from] != cell)
            return origins;
        const std::uint8_t own_rook = make_cell(rook, !white);
        if ((to == square_index(7, rank) && short_castling_open(pos.board, rank, own_rook))
            || (to == square_index(3, rank) && long_castling_open(pos.board, rank, own_rook)))
            origins |= square_bit(from);
        return origins;
    } else if constexpr (K == pawn) {
        // A step ahead to an empty `to`, the double step from the pawn's
        // first rank over an empty square, and a capture: of the piece on
        // `to`, or en passant beside the pawn that made a double step.
        // The colour as a number, without a branch (cells are below 16).
        const unsigned black       = cell >> 3;
        const std::uint64_t behind = pawn_behind_bits[black][to];
        const std::uint64_t takers = pawn_attack_bits[black][to] & pieces;
        if (pos.board[to] != 0)
            return takers;
        std::uint64_t origins = behind & pieces;
        if ((behind & sets.occupied()) == 0)
            origins |= pawn_double_step_bits[black][to] & pieces;
        const int forward = 1 - 2 * static_cast<int>(black);
        if (takers != 0
            && double_step_beside(pos.last_move, file_of(to), rank_of(to) - forward, forward))
            origins |= takers;
        return origins;
    } else {
        static_assert(K == bishop || K == rook || K == queen);
        std::uint64_t origins = 0;
        if constexpr (K != rook) {
            const std::uint64_t on_diagonals = line_bits[0][to] & pieces;
            if (on_diagonals != 0)
                origins |= first_bits_on_lines(to, sets.occupied(), true) & on_diagonals;
        }
        if constexpr (K != bishop) {
            const std::uint64_t on_lines = line_bits[1][to] & pieces;
            if (on_lines != 0)
                origins |= first_bits_on_lines(to, sets.occupied(), false) & on_lines;
        }
        return origins;
    }
}

// The entries of a list only counted while the place of one entry is looked
// for, in the list's order.
struct counted_entries {
    int to;
    char promotion;
    int count = 0;
    int place = -1;

    void add_if(bool present, int square, char entry_promotion) {
        if (present && place < 0 && square == to && entry_promotion == promotion)
            place = count;
        count += present ? 1 : 0;
    }
    // `to` is among the first n squares of the ray exactly when it lies on
    // the ray no more than n steps away.
    void add_run(int from, const square_list& /*ray*/, std::uint64_t ray_mask, int n) {
        if (place < 0 && promotion == ' ' && (ray_mask & square_bit(to)) != 0) {
            const int steps = steps_between(from, to);
            if (steps <= n)
                place = count + steps - 1;
        }
        count += n;
    }
};

// For the knight's and the king's lists: the place of each square among the
// listed steps from a square (-1 for a square that is no step), and the
// squares of the steps before each place.
struct step_places {
    std::array<std::array<std::int8_t, 64>, 64> place;
    std::array<std::array<std::uint64_t, 8>, 64> before;
};

constexpr step_places make_step_places(const std::array<square_list, 64>& lists) {
    step_places table{};
    for (int from = 0; from < 64; ++from) {
        for (int to = 0; to < 64; ++to)
            table.place[from][to] = -1;
        std::uint64_t before = 0;
        for (int i = 0; i < lists[from].count; ++i) {
            table.place[from][lists[from].squares[i]] = static_cast<std::int8_t>(i);
            table.before[from][i]                     = before;
            before |= square_bit(lists[from].squares[i]);
        }
    }
    return table;
}

inline constexpr step_places knight_places = make_step_places(knight_targets);
inline constexpr step_places king_places   = make_step_places(king_targets);

// The listed steps of a knight or king: its entries are the steps to squares
// that hold no piece of its own colour, in the list's order.
[[gnu::always_inline]] inline void count_steps(const step_places& places,
                                               const std::array<std::uint64_t, 64>& steps,
                                               std::uint64_t own, int from, counted_entries& out) {
    const std::uint64_t open = steps[from] & ~own;
    const int place          = places.place[from][out.to];
    if (out.promotion == ' ' && place >= 0 && (open & square_bit(out.to)) != 0)
        out.place = out.count + count_bits(open & places.before[from][place]);
    out.count += count_bits(open);
}

// A king's castling entries, after its steps: to the g-file, then to the
// c-file, for a king on the e-file of the side to move's first rank. `out`
// takes them by add_if, whether it writes the list or counts it.
template <class Entries>
inline void count_castling(const position& pos, int from, Entries& out) {
    const bool white = pos.white_to_move;
    const int rank   = white ? 1 : 8;
    if (from != square_index(5, rank))
        return;
    const std::uint8_t own_rook = make_cell(rook, !white);
    // Both destinations are empty, so they pass the colour test.
    if (short_castling_open(pos.board, rank, own_rook))
        out.add_if(true, square_index(7, rank), ' ');
    if (long_castling_open(pos.board, rank, own_rook))
        out.add_if(true, square_index(3, rank), ' ');
}

// For the lists of the long-range pieces: the squares before `to` in the
// list of a piece on `from`, taking every ray: the rays of the directions
// before the one from `from` to `to`, and the squares between the two. Empty
// when `to` is on no ray from `from`.
struct ray_order {
    // direction[from][to]: the direction from `from` to `to`, -1 when none.
    std::array<std::array<std::int8_t, 64>, 64> direction;
    // rays_before[from][d]: the squares of the rays of directions 0..d-1.
    std::array<std::array<std::uint64_t, 8>, 64> rays_before;
};

constexpr ray_order make_ray_order() {
    ray_order table{};
    for (int from = 0; from < 64; ++from) {
        for (int to = 0; to < 64; ++to)
            table.direction[from][to] = -1;
        std::uint64_t before = 0;
        for (int d = 0; d < 8; ++d) {
            table.rays_before[from][d] = before;
            before |= ray_bits[from][d];
            for (int i = 0; i < ray_squares[from][d].count; ++i)
                table.direction[from][ray_squares[from][d].squares[i]] =
                    static_cast<std::int8_t>(d);
        }
    }
    return table;
}

inline constexpr ray_order ray_orders = make_ray_order();

// The list of a bishop, rook or queen: along each ray of its kind, in the
// directions' order, the squares up to and including the first piece, short
// of it when it is a piece of the mover's own colour. Every square of a ray
// before `to` is empty, so the place of `to` is the number of entries on the
// squares before it in the list's order.
[[gnu::always_inline]] inline void count_rays(int from, std::uint64_t occupied, std::uint64_t own,
                                              bool diagonal, bool straight, counted_entries& out) {
    std::uint64_t reach = 0;
    if (diagonal)
        reach |= ray_reach<0>(from, occupied) | ray_reach<2>(from, occupied)
                 | ray_reach<4>(from, occupied) | ray_reach<6>(from, occupied);
    if (straight)
        reach |= ray_reach<1>(from, occupied) | ray_reach<3>(from, occupied)
                 | ray_reach<5>(from, occupied) | ray_reach<7>(from, occupied);
    const std::uint64_t entries = reach & ~own;
    const int to                = out.to;
    const int d                 = ray_orders.direction[from][to];
    if (out.promotion == ' ' && d >= 0 && (entries & square_bit(to)) != 0) {
        const std::uint64_t between = ray_bits[from][d] & ~ray_bits[to][d] & ~square_bit(to);
        out.place = out.count + count_bits(entries & (ray_orders.rays_before[from][d] | between));
    }
    out.count += count_bits(entries);
}

// A pawn's list as six groups of entries, in the list's order: the step
// ahead, the captures to the left and to the right (four promotion entries
// each on the last rank, one otherwise), en passant to the left and to the
// right, and the double step. Each group is there or not, as in the written
// list.
[[gnu::always_inline]] inline void count_pawn(const position& pos, int from, counted_entries& out) {
    const auto& b            = pos.board;
    const std::uint8_t mover = b[static_cast<std::size_t>(from)];
    // The colour as a number, without a branch (cells are below 16).
    const int black   = mover >> 3;
    const bool white  = black == 0;
    const int forward = 1 - 2 * black;
    const int file    = file_of(from);
    const int rank    = rank_of(from);
    const int ahead   = rank + forward;
    if (ahead < 1 || ahead > 8)
        return;  // a pawn on its last rank (set up so) has no targets
    const bool last = ahead == 8 - 7 * black;
    const int size  = last ? 4 : 1;  // entries of a stepping group
    // The place of the asked promotion letter within a stepping group.
    int letter = -1;
    if (last) {
        const std::string_view letters = "QRBN";
        const std::size_t at           = letters.find(out.promotion);
        letter                         = at == std::string_view::npos ? -1 : static_cast<int>(at);
    } else if (out.promotion == ' ') {
        letter = 0;
    }
    const int plain = out.promotion == ' ' ? 0 : -1;
    // The last move as a double step beside the pawn: "P", its file, the
    // rank two ahead of the pawn, the same file and the pawn's rank.
    const move_text& lm = pos.last_move;
    // Bitwise, without a branch: the characters past the text's end are
    // there (a text holds its capacity of characters) and do not count.
    const bool step_text =
        (int{lm.size() == 5} & int{lm[0] == 'P'} & int{lm[1] == lm[3]}
         & int{lm[2] == rank_char(rank + 2 * forward)} & int{lm[4] == rank_char(rank)})
        != 0;
    const int step_file = step_text ? lm[1] - 'a' + 1 : 0;

    const int ahead_square  = square_index(file, ahead);
    const bool ahead_empty  = b[static_cast<std::size_t>(ahead_square)] == 0;
    const int start         = 2 + 5 * black;
    const int double_square = square_index(file, ahead + forward);
    const bool double_there =
        rank == start && ahead_empty && b[static_cast<std::size_t>(double_square)] == 0;
    // Without a branch: which group holds the move differs from move to move.
    const auto add = [&](bool present, int square, int entries, int place) {
        const int hit = -static_cast<int>(present & (square == out.to) & (place >= 0)
                                          & (out.place < 0));  // all bits or none
        out.place += (out.count + place - out.place) & hit;
        out.count += entries & -static_cast<int>(present);
    };
    add(ahead_empty, ahead_square, size, letter);
    for (const int f : {file - 1, file + 1}) {
        const std::uint8_t cell = cell_at(b, f, ahead);
        add(cell != 0 && is_black(cell) == white, square_index(f, ahead), size, letter);
    }
    for (const int f : {file - 1, file + 1})
        add(f >= 1 && f <= 8 && step_file == f && open_to(mover, cell_at(b, f, ahead)),
            square_index(f, ahead), 1, plain);
    add(double_there, double_square, 1, plain);
}

// The squares of the pieces of one colour.
[[gnu::always_inline]] inline std::uint64_t pieces_of(const board_sets& sets, bool black) {
    const std::size_t colour = black ? black_piece : 0;
    std::uint64_t own        = 0;
    for (int k = pawn; k <= king; ++k)
        own |= sets.of_cell[colour + static_cast<std::size_t>(k)];
    return own;
}

// The place (from 0) of the entry for `to` with the letter `promotion` in
// the target list of the piece on `from`, a piece of kind K of the side to
// move, -1 when the list does not hold it; `count` receives the number of
// entries. `to` is a square of the board.
template <piece_kind K>
[[gnu::always_inline]] inline int place_of(const position& pos, const board_sets& sets, int from,
                                           int to, char promotion, int& count) {
    counted_entries entries{to, promotion};
    if constexpr (K == pawn) {
        count_pawn(pos, from, entries);
    } else {
        const std::uint64_t own = pieces_of(sets, !pos.white_to_move);
        if constexpr (K == bishop || K == rook || K == queen) {
            count_rays(from, sets.occupied(), own, K != rook, K != bishop, entries);
        } else if constexpr (K == knight) {
            count_steps(knight_places, knight_bits, own, from, entries);
        } else {
            static_assert(K == king);
            count_steps(king_places, king_bits, own, from, entries);
            count_castling(pos, from, entries);
        }
    }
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
    const auto of          = [&](piece_kind kind) { return sets.of_cell[make_cell(kind, !black)]; };
    const std::uint64_t to = square_bit(move.to);
    const std::uint64_t steps =
        (knight_bits[king_square] & of(knight)) | (king_bits[king_square] & of(king));
    const std::uint64_t diagonal = line_bits[0][king_square] & (of(bishop) | of(queen)) & ~to;
    const std::uint64_t straight = line_bits[1][king_square] & (of(rook) | of(queen)) & ~to;
    if ((steps & ~to) != 0)
        return true;
    if ((diagonal | straight) == 0)
        return false;
    const std::uint64_t occupied = (sets.occupied() & ~square_bit(move.from)) | to;
    return (first_bits_on_lines(king_square, occupied, true) & diagonal) != 0
           || (first_bits_on_lines(king_square, occupied, false) & straight) != 0;
}

// A king's move from the e-file to the c- or g-file of its rank (1 or 8),
// which takes the rook along.
inline bool castling_move(const board_move& move) {
    const int rank = rank_of(move.from);
    return file_of(move.from) == 5 && (rank == 1 || rank == 8) && rank_of(move.to) == rank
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
                                                              const board_sets& sets,
                                                              const board_move& move) {
    const bool black = !pos.white_to_move;
    if constexpr (K == pawn) {
        if (en_passant_move(pos.board[static_cast<std::size_t>(move.to)], move))
            return read_move_leaves_king_attacked(pos, sets, move);
    } else if constexpr (K == king) {
        if (castling_move(move) || move.promotion != ' '
            || sets.of_cell[make_cell(king, black)] != square_bit(move.from))
            return read_move_leaves_king_attacked(pos, sets, move);
    }
    return plain_move_leaves_king_attacked(sets, move, black, K == king);
}

// Makes a move that changes the origin and the destination alone, as
// make_read_move does: the count, the board, the side to move, the last move
// as `text` (the coordinate text of the move) and the sets.
[[gnu::always_inline]] inline void make_plain_move(position& pos, board_sets& sets,
                                                   const board_move& move, std::uint8_t mover,
                                                   std::uint8_t taken, const move_text& text) {
    const std::uint8_t placed = move.promotion == ' '
                                    ? mover
                                    : make_cell(kind_from_letter(move.promotion), is_black(mover));
    ++pos.move_count;
    pos.board[static_cast<std::size_t>(move.to)]   = placed;
    pos.board[static_cast<std::size_t>(move.from)] = 0;
    pos.white_to_move                              = !pos.white_to_move;
    pos.last_move                                  = text;
    sets.change(move.from, mover, 0);
    sets.change(move.to, taken, placed);
}

// make_read_move with the sets for a move of a piece of kind K, whose
// coordinate text is `text`.
template <piece_kind K>
[[gnu::always_inline]] inline void make_move_of(position& pos, board_sets& sets,
                                                const board_move& move, const move_text& text) {
    const std::uint8_t mover = pos.board[static_cast<std::size_t>(move.from)];
    const std::uint8_t taken = pos.board[static_cast<std::size_t>(move.to)];
    if constexpr (K == pawn) {
        if (en_passant_move(taken, move)) {
            make_read_move(pos, sets, move);
            return;
        }
    } else if constexpr (K == king) {
        if (castling_move(move)) {
            make_read_move(pos, sets, move);
            return;
        }
    }
    make_plain_move(pos, sets, move, mover, taken, text);
}

}  // namespace kind_steps

}  // namespace konvert
