// The square test and the target lists of the six kinds of piece, in the
// forms the other parts ask for; the order itself is target_order.h's.
#include "chess/target_list.h"

#include "chess/board_bits.h"
#include "chess/kind_steps.h"
#include "chess/square_tables.h"
#include "chess/target_order.h"

namespace konvert {

namespace {

// The entries written out, in the list's order.
struct written_entries {
    target_list& out;

    void push(int square, char promotion) {
        out.entries[static_cast<std::size_t>(out.count++)] = {static_cast<std::uint8_t>(square),
                                                              promotion};
    }
    void steps(const target_order::step_order& order, std::uint64_t open,
               const target_order::step_pattern& /*pattern*/) {
        for (int i = 0; i < order.list.count; ++i)
            if ((open & square_bit(order.list.squares[static_cast<std::size_t>(i)])) != 0)
                push(order.list.squares[static_cast<std::size_t>(i)], ' ');
    }
    void rays(int from, std::uint64_t entries, int first, int stride) {
        for (int d = first; d < 8; d += stride) {
            const int n = count_bits(entries & ray_bits[from][d]);
            for (int i = 0; i < n; ++i)
                push(ray_squares[from][d].squares[static_cast<std::size_t>(i)], ' ');
        }
    }
    void group(bool present, int square, bool promotions) {
        if (!present)
            return;
        if (!promotions) {
            push(square, ' ');
            return;
        }
        for (const char letter : target_order::promotion_letters)
            push(square, letter);
    }
};

// The cell on `from` when it is a piece of the side to move on a position
// whose latch is clear (only such pieces have targets), else 0.
std::uint8_t listed_piece(const position& pos, int from) {
    if (pos.illegal || from < 0 || from >= 64)
        return 0;
    const std::uint8_t cell = pos.board[static_cast<std::size_t>(from)];
    return of_side_to_move(pos, cell) ? cell : 0;
}

// The entries of the list of the piece on `from` handed to `out` in order;
// nothing for a square that lists nothing.
template <class Entries>
[[gnu::always_inline]] inline void list_entries(const position& pos, int from, Entries& out) {
    const std::uint8_t cell = listed_piece(pos, from);
    kind_steps::with_kind(
        kind_of(cell), 0, [&](auto kind) __attribute__((always_inline)) {
            target_order::list_in_order<kind.value>(pos, from, out);
            return 0;
        });
}

}  // namespace

KONVERT_BIT_COUNT_CLONES
std::uint64_t origins_reaching(const position& pos, std::uint8_t cell, int to) {
    // Only pieces of the side to move have targets, and every target is
    // empty or holds a piece of the other colour.
    if (pos.illegal || to < 0 || to >= 64 || cell >= 16 || !of_side_to_move(pos, cell)
        || !open_to(cell, pos.board[to]))
        return 0;
    return kind_steps::with_kind(
        kind_of(cell), std::uint64_t{0}, [&](auto kind) __attribute__((always_inline)) {
            return target_order::origins_of<kind.value>(pos, cell, to);
        });
}

bool test_squares(const position& pos, std::int16_t from_file, std::int16_t from_rank,
                  std::int16_t to_file, std::int16_t to_rank) {
    return squares_pass(pos, from_file, from_rank, to_file, to_rank);
}

void generate_targets(const position& pos, int file, int rank, target_list& out) {
    out.count = 0;
    if (!on_board(file, rank))
        return;
    written_entries entries{out};
    list_entries(pos, square_index(file, rank), entries);
}

KONVERT_BIT_COUNT_CLONES
int target_place(const position& pos, int from, int to, char promotion, int& count) {
    target_order::entry_place entries{to, promotion};
    if (to >= 0 && to < 64)
        list_entries(pos, from, entries);
    count = entries.count;
    return entries.place;
}

KONVERT_BIT_COUNT_CLONES
void look_up_targets(const position& pos, int from, target_order::entry_groups& out) {
    out = {};
    list_entries(pos, from, out);
}

text255 list_targets(const position& pos, std::string_view square) {
    text255 text;
    if (square.size() < 2)
        return text;
    const int file = file_number(square[0]);
    const int rank = rank_number(square[1]);
    target_list list;
    generate_targets(pos, file, rank, list);
    if (list.count == 0)
        return text;
    text.push_back(piece_letter_of(pos.board[square_index(file, rank)]));
    text.push_back(file_letter(file));
    text.push_back(rank_digit(rank));
    text.push_back('-');
    for (int i = 0; i < list.count; ++i) {
        const target_entry& e = list.entries[i];
        append_square_text(text, e.square);
        if (e.promotion != ' ')
            text.push_back(e.promotion);
        text.push_back(' ');
    }
    return text;
}

}  // namespace konvert
