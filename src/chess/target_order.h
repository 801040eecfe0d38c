// The order of every target list, written once. A move is stored as its
// place in the moving piece's list, so the order of the entries, and whether
// an entry is there at all, are part of the G30 format.
//
// list_in_order<K> hands the entries of the list of a piece of kind K to an
// `Entries` in the list's order, in three kinds of group:
//   steps(order, open)   the knight's or king's steps of `order` (see
//                        step_order) to the squares of `open`, in the
//                        order of the steps;
//   rays(from, entries, first, stride)
//                        the squares of `entries` along the rays from
//                        `from` of the directions first, first + stride,
//                        ... < 8, each ray nearest square first;
//   group(present, square, promotions)
//                        one entry for `square` when `present`, or with
//                        `promotions` four: Q, R, B, N.
// The same order serves every use: the list written out (generate_targets
// and its text, list_targets), the place and count of a move (entry_place,
// the encoder), and the count with the entry at any place (entry_groups,
// the decoder). Read from a target square, the same rules give the pieces
// whose lists hold it (origins_of, the SAN search).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <type_traits>

#include "base/fixed_text.h"
#include "chess/board_bits.h"
#include "chess/position.h"
#include "chess/square_tables.h"
#include "chess/types.h"

namespace konvert {

namespace target_order {

// The four entries of a promotion, in the list's order, and the place of a
// letter among them (-1 for any other character).
inline constexpr std::array<char, 4> promotion_letters = {'Q', 'R', 'B', 'N'};
constexpr int promotion_place_of(char letter) {
    return letter == promotion_letters[0]   ? 0
           : letter == promotion_letters[1] ? 1
           : letter == promotion_letters[2] ? 2
           : letter == promotion_letters[3] ? 3
                                            : -1;
}

// The steps of a knight or a king from one square, in the list's order
// (knight_steps or directions, those off the board left out), with the place
// of each square among them (-1 for a square that is no step) and the
// squares of the steps before each place.
struct step_order {
    square_list list;
    std::array<std::int8_t, 64> place;
    std::array<std::uint64_t, 8> before;
};

constexpr std::array<step_order, 64> make_step_order(const std::array<square_list, 64>& lists) {
    std::array<step_order, 64> table{};
    for (int from = 0; from < 64; ++from) {
        step_order& order = table[from];
        order.list        = lists[from];
        for (int to = 0; to < 64; ++to)
            order.place[to] = -1;
        std::uint64_t before = 0;
        for (int i = 0; i < lists[from].count; ++i) {
            order.place[lists[from].squares[i]] = static_cast<std::int8_t>(i);
            order.before[i]                     = before;
            before |= square_bit(lists[from].squares[i]);
        }
    }
    return table;
}

inline constexpr std::array<step_order, 64> knight_order = make_step_order(knight_targets);
inline constexpr std::array<step_order, 64> king_order   = make_step_order(king_targets);

// For the rays: the direction from one square to another (-1 when the
// second is on no ray from the first), and the squares of the rays of the
// directions before each one.
struct ray_order {
    std::array<std::array<std::int8_t, 64>, 64> direction;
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

// A king's castling entries: for the king of the side to move on the e-file
// of its first rank, the g-file square when the squares between it and the
// corner are empty and the own rook is in the corner, the same toward the
// c-file; the board alone decides. Whether `to` is such an entry for a king
// there: the list asks it of both squares, the search for the pieces that
// reach a square of that square.
inline bool castling_open(const position& pos, int to) {
    const bool black            = !pos.white_to_move;
    const int rank              = first_rank(black);
    const std::uint8_t own_rook = make_cell(rook, black);
    const board_cells& b        = pos.board;
    if (to == square_index(7, rank))
        return cell_at(b, 6, rank) == 0 && cell_at(b, 7, rank) == 0
               && cell_at(b, 8, rank) == own_rook;
    if (to == square_index(3, rank))
        return cell_at(b, 2, rank) == 0 && cell_at(b, 3, rank) == 0 && cell_at(b, 4, rank) == 0
               && cell_at(b, 1, rank) == own_rook;
    return false;
}

// En passant reads the last move's text alone: the square that a pawn
// moving `forward` takes en passant on is the one the last move passed over,
// when that was exactly "P", a file letter, the rank r + 2 * forward, the
// same file letter and the rank r; -1 for any other last move. Bitwise,
// without a branch: the characters past the text's end are there (a text
// holds its capacity of characters) and do not count.
inline int passed_square(const move_text& last, int forward) {
    const int rank       = rank_number(last[4]);
    const int passed     = rank + forward;
    const bool step_text = (int{last.size() == 5} & int{last[0] == 'P'} & int{last[1] == last[3]}
                            & int{is_file_letter(last[1])} & int{last[2] == last[4] + 2 * forward}
                            & int{passed >= 1} & int{passed <= 8} & int{rank >= 1} & int{rank <= 8})
                           != 0;
    return step_text ? square_index(file_number(last[1]), passed) : -1;
}

// The rules of a pawn's list as tests of the target square alone, for the
// pawn `mover` of the side to move; the moves' squares are pawn_targets'.
// The list asks them of the squares the pawn's moves reach, the search for
// the pawns that reach a square asks them of that square and takes the
// moves backwards (pawn_origins).
struct pawn_rule {
    const board_cells& board;
    std::uint8_t mover;
    int black;    // the colour as a number, without a branch (cells are below 16)
    int forward;  // the pawn's step in square numbers, the rank's

    pawn_rule(const position& pos, std::uint8_t pawn_cell)
        : board(pos.board), mover(pawn_cell), black(pawn_cell >> 3), forward(1 - 2 * black) {}

    std::uint8_t at(int square) const { return board[static_cast<std::size_t>(square)]; }
    // The step ahead goes to an empty square.
    bool ahead_open(int to) const { return at(to) == 0; }
    // A capture takes a piece of the other colour.
    bool capture_open(int to) const { return at(to) != 0 && is_black(at(to)) != (black != 0); }
    // En passant goes to the square the last move passed over (`passed`,
    // passed_square's answer), empty or holding a piece of the other colour.
    bool en_passant_open(int to, int passed) const {
        return to == passed && open_to(mover, at(to));
    }
    // The double step goes to an empty square over an empty one (the square
    // behind one off the double step's rank is any square, and not asked).
    bool double_step_open(int to) const { return at(to) == 0 && at((to - forward) & 63) == 0; }
    // The step ahead and the captures onto the last rank are four entries.
    bool promotes(int to) const { return rank_of(to) == last_rank(black != 0); }
};

// The union of on_ray(direction) over the directions of the rays of kind K
// (a bishop's diagonals, a rook's files and ranks, both for a queen), each
// direction given as a constant, std::integral_constant<int, direction>.
template <piece_kind K, class OnRay>
[[gnu::always_inline]] inline std::uint64_t over_rays(const OnRay& on_ray) {
    using std::integral_constant;
    std::uint64_t all = 0;
    if constexpr (K != rook)
        all |= on_ray(integral_constant<int, 0>{}) | on_ray(integral_constant<int, 2>{})
               | on_ray(integral_constant<int, 4>{}) | on_ray(integral_constant<int, 6>{});
    if constexpr (K != bishop)
        all |= on_ray(integral_constant<int, 1>{}) | on_ray(integral_constant<int, 3>{})
               | on_ray(integral_constant<int, 5>{}) | on_ray(integral_constant<int, 7>{});
    return all;
}

// The squares along the rays of one kind from `from` up to and including
// the first piece on each, the whole ray when it holds none.
template <piece_kind K>
[[gnu::always_inline]] inline std::uint64_t ray_reach_of(int from, std::uint64_t occupied) {
    return over_rays<K>([&](auto direction) [[gnu::always_inline]] {
        return ray_reach<decltype(direction)::value>(from, occupied);
    });
}

// The pieces among those squares, the first piece on each ray of the kind
// (first_bit_on_ray): read from a target square, the pieces of the kind's
// rays that reach it.
template <piece_kind K>
[[gnu::always_inline]] inline std::uint64_t ray_firsts_of(int square, std::uint64_t occupied) {
    return over_rays<K>([&](auto direction) [[gnu::always_inline]] {
        return first_bit_on_ray<decltype(direction)::value>(square, occupied);
    });
}

// The squares a knight, king, bishop, rook or queen on `square` reaches
// before the colours are looked at (castling aside): its steps, or its rays
// up to and including the first piece on each. The steps and rays are
// symmetric (board_bits.h), so these are also the squares from which a
// piece of kind K reaches `square`.
template <piece_kind K>
[[gnu::always_inline]] inline std::uint64_t reach_of(int square, std::uint64_t occupied) {
    if constexpr (K == knight) {
        return knight_bits[square];
    } else if constexpr (K == king) {
        return king_bits[square];
    } else {
        static_assert(K == bishop || K == rook || K == queen);
        return ray_reach_of<K>(square, occupied);
    }
}

// A pawn's list: the step ahead, the captures toward file - 1 and file + 1
// (four promotion entries each on the last rank, one otherwise), en passant
// toward file - 1 and file + 1, and the double step from the pawn's first
// rank. Each group is there or not; which one holds a move differs from
// move to move, so the groups are handed on without a branch (a square off
// the board, -1, is read as square 63 and its group left out).
template <class Entries>
[[gnu::always_inline]] inline void pawn_in_order(const position& pos, int from, Entries& out) {
    const pawn_rule rule(pos, pos.board[static_cast<std::size_t>(from)]);
    const auto& to  = pawn_targets[static_cast<std::size_t>(rule.black)][from];
    const int ahead = to[pawn_ahead];
    if (ahead < 0)
        return;  // a pawn on its last rank (set up so) has no targets
    const bool last       = rule.promotes(ahead);
    const int passed      = passed_square(pos.last_move, rule.forward);
    const int left        = to[pawn_capture_left];
    const int right       = to[pawn_capture_right];
    const int double_step = to[pawn_double_step];
    out.group(rule.ahead_open(ahead), ahead, last);
    for (const int s : {left, right})
        out.group((s >= 0) & rule.capture_open(s & 63), s, last);
    for (const int s : {left, right})
        out.group((s >= 0) & rule.en_passant_open(s & 63, passed), s, false);
    out.group((double_step >= 0) & rule.double_step_open(double_step & 63), double_step, false);
}

// A king's castling entries, after its steps: to the g-file, then to the
// c-file, for a king on the e-file of the side to move's first rank. Both
// destinations are empty, so they pass the colour test.
template <class Entries>
inline void castling_in_order(const position& pos, int from, Entries& out) {
    const int rank = first_rank(!pos.white_to_move);
    if (from != square_index(5, rank))
        return;
    for (const int file : {7, 3})
        out.group(castling_open(pos, square_index(file, rank)), square_index(file, rank), false);
}

// The list of the piece on `from`, a piece of kind K of the side to move:
// only pieces of the side to move have targets, and every target is empty or
// holds a piece of the other colour.
template <piece_kind K, class Entries>
[[gnu::always_inline]] inline void list_in_order(const position& pos, int from, Entries& out) {
    if constexpr (K == pawn) {
        pawn_in_order(pos, from, out);
    } else {
        const std::uint64_t own   = pos.sets.of_colour(!pos.white_to_move);
        const std::uint64_t reach = reach_of<K>(from, pos.sets.occupied()) & ~own;
        if constexpr (K == knight) {
            out.steps(knight_order[from], reach);
        } else if constexpr (K == king) {
            out.steps(king_order[from], reach);
            castling_in_order(pos, from, out);
        } else {
            out.rays(from, reach, K == rook ? 1 : 0, K == queen ? 1 : 2);
        }
    }
}

// The same lists read from a target square: the squares holding `cell`, a
// piece of kind K of the side to move, whose lists hold `to`, which is empty
// or holds a piece of the other colour. The steps and rays are read from
// `to` (reach_of; of the rays only their first pieces, ray_firsts_of), a
// pawn's moves are taken backwards from `to` (pawn_origins), each where its
// rule allows `to`, and castling where the king stands on the e-file.
template <piece_kind K>
[[gnu::always_inline]] inline std::uint64_t origins_of(const position& pos, std::uint8_t cell,
                                                       int to) {
    const std::uint64_t pieces = pos.sets.of_cell[cell];
    if constexpr (K == pawn) {
        const pawn_rule rule(pos, cell);
        const auto& moves = pawn_origins[static_cast<std::size_t>(rule.black)];
        const std::uint64_t takers =
            (moves[pawn_capture_left][to] | moves[pawn_capture_right][to]) & pieces;
        // A piece (of the other colour) on `to`: the captures alone reach
        // it (en passant onto it comes from the same squares).
        if (!rule.ahead_open(to))
            return takers;
        // An empty `to`: the step ahead, the double step, en passant.
        std::uint64_t origins = moves[pawn_ahead][to] & pieces;
        if (rule.double_step_open(to))
            origins |= moves[pawn_double_step][to] & pieces;
        if (takers != 0 && rule.en_passant_open(to, passed_square(pos.last_move, rule.forward)))
            origins |= takers;
        return origins;
    } else if constexpr (K == bishop || K == rook || K == queen) {
        // The queen's rays are the bishop's and the rook's; only those on
        // which such a piece stands are followed.
        const std::uint64_t occupied = pos.sets.occupied();
        std::uint64_t origins        = 0;
        if constexpr (K != rook) {
            if ((line_bits[0][to] & pieces) != 0)
                origins |= ray_firsts_of<bishop>(to, occupied);
        }
        if constexpr (K != bishop) {
            if ((line_bits[1][to] & pieces) != 0)
                origins |= ray_firsts_of<rook>(to, occupied);
        }
        return origins & pieces;
    } else {
        std::uint64_t origins = reach_of<K>(to, 0) & pieces;
        if constexpr (K == king) {
            const int from = square_index(5, first_rank(!pos.white_to_move));
            if (pos.board[static_cast<std::size_t>(from)] == cell && castling_open(pos, to))
                origins |= square_bit(from);
        }
        return origins;
    }
}

// The place (from 0) of the entry for `to` with the letter `promotion` (' '
// for an ordinary entry), -1 when the list does not hold it, and the number
// of entries.
struct entry_place {
    int to;
    char promotion;
    int count = 0;
    int place = -1;
    // The place of the asked entry within a group of one entry or of four
    // promotion entries; -1 when it cannot be there.
    int plain_place;
    int promotion_place;

    entry_place(int to_square, char promotion_letter)
        : to(to_square),
          promotion(promotion_letter),
          plain_place(promotion_letter == ' ' ? 0 : -1),
          promotion_place(promotion_place_of(promotion_letter)) {}

    void steps(const step_order& order, std::uint64_t open) {
        const int at = order.place[to];
        if (promotion == ' ' && at >= 0 && (open & square_bit(to)) != 0)
            place = count + count_bits(open & order.before[at]);
        count += count_bits(open);
    }
    // Every square of a ray before `to` is empty, so the place of `to` is
    // the number of entries on the squares before it in the list's order.
    void rays(int from, std::uint64_t entries, int /*first*/, int /*stride*/) {
        const int d = ray_orders.direction[from][to];
        if (promotion == ' ' && d >= 0 && (entries & square_bit(to)) != 0) {
            const std::uint64_t between = ray_bits[from][d] & ~ray_bits[to][d] & ~square_bit(to);
            place = count + count_bits(entries & (ray_orders.rays_before[from][d] | between));
        }
        count += count_bits(entries);
    }
    // Without a branch: which group holds the move differs from move to move.
    void group(bool present, int square, bool promotions) {
        const int at  = promotions ? promotion_place : plain_place;
        const int hit = -static_cast<int>(present & (square == to) & (at >= 0)
                                          & (place < 0));  // all bits or none
        place += (count + at - place) & hit;
        count += (promotions ? 4 : 1) & -static_cast<int>(present);
    }
};

// The entries kept as the groups they come in: their number is known at
// once, and any entry is found by its place afterwards without listing them
// again (the decoder reads the width of a place from the number first).
struct entry_groups {
    int count = 0;
    // The knight's or king's steps, when there are.
    const step_order* order = nullptr;
    std::uint64_t open      = 0;
    // The rays, when there are.
    bool has_rays         = false;
    int from              = 0;
    std::uint64_t entries = 0;
    int first             = 0;
    int stride            = 0;
    // The groups that are there (a pawn has at most six, castling two), in
    // order: their square, and whether they are four promotion entries.
    int groups = 0;
    std::array<std::uint8_t, 6> square{};
    std::array<bool, 6> promotions{};

    void steps(const step_order& step_list, std::uint64_t open_squares) {
        order = &step_list;
        open  = open_squares;
        count += count_bits(open_squares);
    }
    void rays(int from_square, std::uint64_t ray_entries, int first_direction, int direction_step) {
        has_rays = true;
        from     = from_square;
        entries  = ray_entries;
        first    = first_direction;
        stride   = direction_step;
        count += count_bits(ray_entries);
    }
    void group(bool present, int at, bool four) {
        if (!present)
            return;
        square[static_cast<std::size_t>(groups)]     = static_cast<std::uint8_t>(at);
        promotions[static_cast<std::size_t>(groups)] = four;
        ++groups;
        count += four ? 4 : 1;
    }

    // The entry at place k (from 0): its square and promotion letter (' '
    // for an ordinary entry); false when the list has k entries or fewer.
    bool at(int k, int& entry_square, char& promotion) const {
        if (k < 0 || k >= count)
            return false;
        promotion = ' ';
        if (order != nullptr) {
            const int n = count_bits(open);
            if (k < n) {
                for (int i = 0;; ++i) {
                    const int s = order->list.squares[static_cast<std::size_t>(i)];
                    if ((open & square_bit(s)) != 0 && k-- == 0) {
                        entry_square = s;
                        return true;
                    }
                }
            }
            k -= n;
        }
        if (has_rays) {
            for (int d = first; d < 8; d += stride) {
                const int n = count_bits(entries & ray_bits[from][d]);
                if (k < n) {
                    entry_square = ray_squares[from][d].squares[static_cast<std::size_t>(k)];
                    return true;
                }
                k -= n;
            }
        }
        for (std::size_t g = 0; g < static_cast<std::size_t>(groups); ++g) {
            const int n = promotions[g] ? 4 : 1;
            if (k < n) {
                entry_square = square[g];
                promotion    = promotions[g] ? promotion_letters[static_cast<std::size_t>(k)] : ' ';
                return true;
            }
            k -= n;
        }
        return false;  // not reached: k is below the count
    }
};

}  // namespace target_order

}  // namespace konvert
