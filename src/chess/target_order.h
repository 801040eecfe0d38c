// The order of every target list, written once. A move is stored as its
// place in the moving piece's list, so the order of the entries, and whether
// an entry is there at all, are part of the G30 format.
//
// list_in_order<K> hands the entries of the list of a piece of kind K to an
// `Entries` in the list's order, in three kinds of group:
//   steps(order, open, pattern)
//                        the knight's or king's steps of `order` (see
//                        step_order; `pattern`, step_pattern, holds the
//                        same steps as changes of the square number) to
//                        the squares of `open`, in the order of the steps;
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
    int from;
    square_list list;
    std::array<std::int8_t, 64> place;
    std::array<std::uint64_t, 8> before;
};

constexpr std::array<step_order, 64> make_step_order(const std::array<square_list, 64>& lists) {
    std::array<step_order, 64> table{};
    for (int from = 0; from < 64; ++from) {
        step_order& order = table[from];
        order.from        = from;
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

// The same steps as changes of the square number, for reading a list's
// entry by its place without walking the steps. Turned so that the smallest
// change lands on bit 0, a set of squares around `from` holds the square of
// step i at bit offset[i] + bias whatever `from` is (a step off the board is
// in no set, and the changes differ by less than 64, so no other square can
// land there). One multiplication folds those eight bits into a byte, a
// different one for every set of steps (`magic`, see below); `pick`, by
// that byte, holds in byte k the change of the set's k-th step.
struct step_pattern {
    std::array<int, 8> offset;
    int bias;
    std::uint64_t spots;  // the bits of the steps in a turned set
    std::uint64_t magic;
    std::array<std::uint64_t, 256> pick;

    // The byte of a turned set of steps.
    constexpr unsigned fold(std::uint64_t turned) const {
        return static_cast<unsigned>(((turned & spots) * magic) >> 56);
    }
};

// The turned set of the steps of `set` (bit i for step i).
constexpr std::uint64_t turned_steps(const step_pattern& pattern, unsigned set) {
    std::uint64_t turned = 0;
    for (std::size_t i = 0; i < 8; ++i)
        if ((set >> i & 1u) != 0)
            turned |= square_bit(pattern.offset[i] + pattern.bias);
    return turned;
}

// Whether the multiplier folds no two sets of steps together.
constexpr bool folds_apart(const step_pattern& pattern) {
    std::array<std::uint64_t, 4> seen{};
    for (unsigned set = 0; set < 256; ++set) {
        const unsigned byte = pattern.fold(turned_steps(pattern, set));
        if ((seen[byte / 64] >> (byte % 64) & 1u) != 0)
            return false;
        seen[byte / 64] |= square_bit(static_cast<int>(byte % 64));
    }
    return true;
}

constexpr step_pattern make_step_pattern(const std::array<step, 8>& steps, std::uint64_t magic) {
    step_pattern pattern{};
    int lowest = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        pattern.offset[i] = square_index(1 + steps[i].file, 1 + steps[i].rank) - square_index(1, 1);
        lowest            = pattern.offset[i] < lowest ? pattern.offset[i] : lowest;
    }
    pattern.bias  = -lowest;
    pattern.spots = turned_steps(pattern, 255);
    pattern.magic = magic;
    for (unsigned set = 0; set < 256; ++set) {
        std::uint64_t pick = 0;
        int k              = 0;
        for (std::size_t i = 0; i < 8; ++i)
            if ((set >> i & 1u) != 0)
                pick |= std::uint64_t{static_cast<std::uint8_t>(pattern.offset[i])} << (8 * k++);
        pattern.pick[pattern.fold(turned_steps(pattern, set))] = pick;
    }
    return pattern;
}

// The multipliers were found by trying, in turn, the ways of sending the
// eight bits to the eight bits of the top byte; the test below holds them
// to the steps as they are.
inline constexpr step_pattern knight_pattern = make_step_pattern(knight_steps, 0x0104001010000000u);
inline constexpr step_pattern king_pattern   = make_step_pattern(directions, 0x2010420000000000u);

// The turn above keeps every step apart (the changes are distinct and span
// less than the 64 bits of a set), and the multipliers fold no two sets of
// steps together.
static_assert([] {
    for (const step_pattern* pattern : {&knight_pattern, &king_pattern}) {
        if (!folds_apart(*pattern))
            return false;
        for (std::size_t i = 0; i < 8; ++i) {
            if (pattern->offset[i] + pattern->bias < 0 || pattern->offset[i] + pattern->bias > 63)
                return false;
            for (std::size_t j = 0; j < i; ++j)
                if (pattern->offset[i] == pattern->offset[j])
                    return false;
        }
    }
    return true;
}());

// The changes of the square number to the entries of `open`, a set of the
// squares of the steps from `from`, in the order of the steps: byte k for
// the k-th entry.
[[gnu::always_inline]] inline std::uint64_t picked_steps(const step_pattern& pattern, int from,
                                                         std::uint64_t open) {
    return pattern.pick[pattern.fold(std::rotr(open, (from - pattern.bias) & 63))];
}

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
    // A capture takes a piece of the other colour: a cell of the set of the
    // other colour's cells, one bit per cell value, without a branch.
    static constexpr std::array<std::uint16_t, 2> other_cells = [] {
        std::array<std::uint16_t, 2> sets{};
        for (int colour = 0; colour < 2; ++colour)
            for (int k = pawn; k <= king; ++k)
                sets[static_cast<std::size_t>(colour)] |= static_cast<std::uint16_t>(
                    1u << make_cell(static_cast<piece_kind>(k), colour == 0));
        return sets;
    }();
    bool capture_open(int to) const {
        return (other_cells[static_cast<std::size_t>(black)] >> at(to) & 1u) != 0;
    }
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

// The squares along the rays of one kind from `from` up to and including
// the first piece on each, the whole ray when it holds none.
template <piece_kind K>
[[gnu::always_inline]] inline std::uint64_t ray_reach_of(int from, std::uint64_t occupied) {
    std::uint64_t reach = 0;
    if constexpr (K != rook)
        reach |= diagonal_reach(diagonal_0_bits, from, occupied)
                 | diagonal_reach(diagonal_2_bits, from, occupied);
    if constexpr (K != bishop)
        reach |= file_reach(from, occupied) | rank_reach(from, occupied);
    return reach;
}

// The pieces among those squares, the first piece on each ray of the kind
// (first_bit_on_ray): read from a target square, the pieces of the kind's
// rays that reach it.
template <piece_kind K>
[[gnu::always_inline]] inline std::uint64_t ray_firsts_of(int square, std::uint64_t occupied) {
    std::uint64_t firsts = 0;
    if constexpr (K != rook)
        firsts |= first_bit_on_ray<0>(square, occupied) | first_bit_on_ray<2>(square, occupied)
                  | first_bit_on_ray<4>(square, occupied) | first_bit_on_ray<6>(square, occupied);
    if constexpr (K != bishop)
        firsts |= first_bit_on_ray<1>(square, occupied) | first_bit_on_ray<3>(square, occupied)
                  | first_bit_on_ray<5>(square, occupied) | first_bit_on_ray<7>(square, occupied);
    return firsts;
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
            out.steps(knight_order[from], reach, knight_pattern);
        } else if constexpr (K == king) {
            out.steps(king_order[from], reach, king_pattern);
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

    void steps(const step_order& order, std::uint64_t open, const step_pattern& /*pattern*/) {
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

// The rays of the directions first, first + stride, ... < 8 from each
// square, where the entries of the rays are read by their place: the
// squares of the j-th ray from place 8 j on, nearest first, and the squares
// of the rays before the j-th.
template <std::size_t rays>
struct ray_lineup {
    std::array<std::array<std::uint8_t, 8 * rays>, 64> squares;
    std::array<std::array<std::uint64_t, rays>, 64> before;
};

template <int first, int stride>
constexpr auto make_ray_lineup() {
    constexpr std::size_t rays = (8 - first + stride - 1) / stride;
    ray_lineup<rays> table{};
    for (std::size_t from = 0; from < 64; ++from) {
        std::uint64_t before = 0;
        for (std::size_t j = 0; j < rays; ++j) {
            const std::size_t d    = first + stride * j;
            const square_list& ray = ray_squares[from][d];
            for (std::size_t i = 0; i < ray.count; ++i)
                table.squares[from][8 * j + i] = ray.squares[i];
            table.before[from][j] = before;
            before |= ray_bits[from][d];
        }
    }
    return table;
}

inline constexpr auto bishop_lineup = make_ray_lineup<0, 2>();
inline constexpr auto rook_lineup   = make_ray_lineup<1, 2>();
inline constexpr auto queen_lineup  = make_ray_lineup<0, 1>();

// The entry at place k (below their number) of `entries`, the entries of
// the rays of `lineup` from `from`. The ray that holds it is the last one
// with fewer than k + 1 entries before it, found by halving (the number of
// rays is a power of two); its place on that ray is k less those entries.
template <std::size_t rays>
[[gnu::always_inline]] inline int ray_entry(const ray_lineup<rays>& lineup, int from,
                                            std::uint64_t entries, int k) {
    static_assert(rays == 4 || rays == 8);
    const auto& before = lineup.before[static_cast<std::size_t>(from)];
    std::size_t j      = 0;
    int passed         = 0;
    for (std::size_t half = rays / 2; half >= 1; half /= 2) {
        const int n     = count_bits(entries & before[j + half]);
        const bool past = n <= k;
        j += past ? half : 0;
        passed = past ? n : passed;
    }
    return lineup
        .squares[static_cast<std::size_t>(from)][8 * j + static_cast<std::size_t>(k - passed)];
}

// group_select[groups][g]: the number of the g-th bit set in `groups`.
inline constexpr std::array<std::array<std::uint8_t, 8>, 256> group_select = [] {
    std::array<std::array<std::uint8_t, 8>, 256> table{};
    for (unsigned groups = 0; groups < 256; ++groups) {
        std::size_t g = 0;
        for (unsigned n = 0; n < 8; ++n)
            if ((groups >> n & 1u) != 0)
                table[groups][g++] = static_cast<std::uint8_t>(n);
    }
    return table;
}();

// The entries kept as the groups they come in: their number is known at
// once, and any entry is found by its place afterwards without listing them
// again (the decoder reads the width of a place from the number first).
// Which entry a place names differs from move to move, so it is found
// without a branch on the entries: from a table for the steps, from the
// numbers of entries on the rays before each ray for the rays (the entries
// on a ray are its nearest squares), and for the groups as the g-th of
// those that are there, from a table (a list with promotions, four entries
// a group, walks its groups).
struct entry_groups {
    int count = 0;
    // The entries of the steps or of the rays, which come first.
    int head = 0;
    int from = 0;
    // The knight's or king's steps, when there are: byte k holds the
    // change of the square number to the k-th entry.
    bool has_steps     = false;
    std::uint64_t pick = 0;
    // The rays, when there are: their entries.
    bool has_rays         = false;
    int first             = 0;
    int stride            = 0;
    std::uint64_t entries = 0;
    // The groups, after the head, by their number in the order of the
    // list (a pawn has six, castling two): their squares, and which of them
    // are there and which are four promotion entries, one bit a group.
    int groups              = 0;
    unsigned present_groups = 0;
    unsigned four_groups    = 0;
    std::array<std::uint8_t, 8> squares;

    void steps(const step_order& order, std::uint64_t open_squares, const step_pattern& pattern) {
        has_steps = true;
        from      = order.from;
        pick      = picked_steps(pattern, from, open_squares);
        head      = count_bits(open_squares);
        count += head;
    }
    void rays(int from_square, std::uint64_t ray_entries, int first_direction, int direction_step) {
        has_rays = true;
        from     = from_square;
        first    = first_direction;
        stride   = direction_step;
        entries  = ray_entries;
        head     = count_bits(ray_entries);
        count += head;
    }
    void group(bool present, int at, bool four) {
        squares[static_cast<std::size_t>(groups)] = static_cast<std::uint8_t>(at);
        present_groups |= unsigned{present} << groups;
        four_groups |= unsigned{four} << groups;
        ++groups;
        count += static_cast<int>(present) << (four ? 2 : 0);
    }

    // The entry at place k (from 0): its square and promotion letter (' '
    // for an ordinary entry); false when the list has k entries or fewer.
    [[gnu::always_inline]] bool at(int k, int& entry_square, char& promotion) const {
        if (k < 0 || k >= count)
            return false;
        if (k < head) {
            promotion = ' ';
            if (has_steps) {
                entry_square = from + static_cast<std::int8_t>(pick >> (8 * k));
                return true;
            }
            if (has_rays) {
                entry_square = first == 0 && stride == 1 ? ray_entry(queen_lineup, from, entries, k)
                               : first == 0 ? ray_entry(bishop_lineup, from, entries, k)
                                            : ray_entry(rook_lineup, from, entries, k);
                return true;
            }
        }
        int g = k - head;
        if ((present_groups & four_groups) == 0) {
            // Groups of one entry each (promotions are rare): the g-th group
            // that is there.
            entry_square =
                squares[group_select[present_groups & 255u][static_cast<std::size_t>(g)]];
            promotion = ' ';
            return true;
        }
        for (int n = 0;; ++n) {
            if ((present_groups >> n & 1u) == 0)
                continue;
            const int size = (four_groups >> n & 1u) != 0 ? 4 : 1;
            if (g < size) {
                entry_square = squares[static_cast<std::size_t>(n)];
                promotion    = size == 4 ? promotion_letters[static_cast<std::size_t>(g)] : ' ';
                return true;
            }
            g -= size;
        }
    }
};

}  // namespace target_order

}  // namespace konvert
