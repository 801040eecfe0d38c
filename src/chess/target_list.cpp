// The square test and the target lists of the six kinds of piece.
#include "chess/target_list.h"

#include "chess/board_bits.h"
#include "chess/kind_steps.h"
#include "chess/square_tables.h"

namespace konvert {

using kind_steps::counted_entries;
using kind_steps::double_step_beside;
using kind_steps::file_char;
using kind_steps::long_castling_open;
using kind_steps::rank_char;
using kind_steps::short_castling_open;
using kind_steps::steps_between;

namespace {

// Where the entries of a list go: written out (generate_targets), or only
// counted while the place of one entry is looked for (target_place). Both
// take the entries in the list's order (counted_entries in kind_steps.h).
struct written_entries {
    target_list& out;

    // Appends the entry when `present`; the store is made either way, into
    // the cell after the last entry.
    void add_if(bool present, int square, char promotion) {
        out.entries[static_cast<std::size_t>(out.count)] = {static_cast<std::uint8_t>(square),
                                                            promotion};
        out.count += present ? 1 : 0;
    }
    // The first n squares of the ray from `from` (whose squares are the bits
    // of `ray_mask`), all ordinary entries.
    void add_run(int /*from*/, const square_list& ray, std::uint64_t /*ray_mask*/, int n) {
        for (int i = 0; i < n; ++i)
            out.entries[static_cast<std::size_t>(out.count + i)] = {ray.squares[i], ' '};
        out.count += n;
    }
};

// Appends entries for one piece; `mover` is the piece's cell. Every entry
// passes the square test from the piece's square before it is appended.
template <class Entries>
struct list_builder {
    const std::array<std::uint8_t, 64>& board;
    std::uint64_t occupied;  // the squares of the pieces on `board`
    std::uint8_t mover;
    int from;
    Entries& out;

    void add(int square, char promotion) { out.add_if(true, square, promotion); }
    // format_target
    void target(int file, int rank) {
        if (on_board(file, rank) && open_to(mover, board[square_index(file, rank)]))
            add(square_index(file, rank), ' ');
    }
    // format_promotions: queen, rook, bishop, knight, in this order.
    void promotions(int file, int rank) {
        if (!on_board(file, rank) || !open_to(mover, board[square_index(file, rank)]))
            return;
        const int square = square_index(file, rank);
        add(square, 'Q');
        add(square, 'R');
        add(square, 'B');
        add(square, 'N');
    }
    void listed(const square_list& squares) {
        for (int i = 0; i < squares.count; ++i)
            out.add_if(open_to(mover, board[squares.squares[i]]), squares.squares[i], ' ');
    }
    // walk_ray: up to and including the first piece of the other colour,
    // short of the first piece of the mover's own colour. The first piece is
    // found from the occupied squares; the squares before it are entries.
    void rays(int first, int step) {
        for (int d = first; d < 8; d += step) {
            const square_list& ray = ray_squares[from][d];
            const int blocker      = first_on_ray(from, d, occupied);
            int n                  = ray.count;
            if (blocker != 64)
                n = steps_between(from, blocker) - 1
                    + (open_to(mover, board[static_cast<std::size_t>(blocker)]) ? 1 : 0);
            out.add_run(from, ray, ray_bits[from][d], n);
        }
    }
};

template <class Entries>
void pawn_targets(const position& pos, int file, int rank, list_builder<Entries>& list) {
    const auto& b       = pos.board;
    const bool white    = !is_black(list.mover);
    const int forward   = white ? 1 : -1;
    const int ahead     = rank + forward;
    const bool last     = white ? ahead >= 8 : ahead <= 1;
    const auto stepping = [&](int f) {
        if (last)
            list.promotions(f, ahead);
        else
            list.target(f, ahead);
    };
    if (cell_at(b, file, ahead) == 0)
        stepping(file);
    for (const int f : {file - 1, file + 1}) {
        const std::uint8_t cell = cell_at(b, f, ahead);
        if (cell != 0 && is_black(cell) == white)
            stepping(f);
    }
    for (const int f : {file - 1, file + 1})
        if (double_step_beside(pos.last_move, f, rank, forward))
            list.target(f, ahead);
    const int start = white ? 2 : 7;
    if (rank == start && cell_at(b, file, ahead) == 0 && cell_at(b, file, ahead + forward) == 0)
        list.target(file, ahead + forward);
}

}  // namespace

std::uint64_t origins_reaching(const position& pos, const board_sets& sets, std::uint8_t cell,
                               int to) {
    // Only pieces of the side to move have targets, and every target is
    // empty or holds a piece of the other colour.
    if (pos.illegal || to < 0 || to >= 64 || cell == 0 || cell >= 16
        || is_black(cell) == pos.white_to_move || !open_to(cell, pos.board[to]))
        return 0;
    return kind_steps::with_kind(
        kind_of(cell), std::uint64_t{0}, [&](auto kind) __attribute__((always_inline)) {
            return kind_steps::origins_of<kind.value>(pos, sets, cell, to);
        });
}

std::uint64_t origins_reaching(const position& pos, std::uint8_t cell, int to) {
    board_sets sets;
    build_sets(pos.board, sets);
    return origins_reaching(pos, sets, cell, to);
}

bool test_squares(const position& pos, std::int16_t from_file, std::int16_t from_rank,
                  std::int16_t to_file, std::int16_t to_rank) {
    return squares_pass(pos, from_file, from_rank, to_file, to_rank);
}

namespace {

// The entries of the piece on (file, rank), in the list's order.
template <class Entries>
void list_entries(const position& pos, std::uint64_t occupied, int file, int rank, Entries& out) {
    if (pos.illegal || !on_board(file, rank))
        return;
    const int from          = square_index(file, rank);
    const std::uint8_t cell = pos.board[from];
    if (cell == 0 || is_black(cell) == pos.white_to_move)
        return;  // only pieces of the side to move have targets
    list_builder<Entries> list{pos.board, occupied, cell, from, out};
    switch (kind_of(cell)) {
        case knight:
            list.listed(knight_targets[from]);
            break;
        case king:
            list.listed(king_targets[from]);
            kind_steps::count_castling(pos, from, list.out);
            break;
        case bishop:
            list.rays(0, 2);
            break;
        case rook:
            list.rays(1, 2);
            break;
        case queen:
            list.rays(0, 1);
            break;
        case pawn:
            pawn_targets(pos, file, rank, list);
            break;
        default:
            break;
    }
}

}  // namespace

void generate_targets(const position& pos, int file, int rank, target_list& out) {
    out.count = 0;
    written_entries entries{out};
    list_entries(pos, occupied_squares(pos.board), file, rank, entries);
}

namespace {

// The list of a piece that is not the mover's (its list is empty) or of no
// kind, counted the general way; kept out of target_place's frame.
[[gnu::noinline]] void count_listed(const position& pos, std::uint64_t occupied, int from,
                                    counted_entries& entries) {
    list_entries(pos, occupied, file_of(from), rank_of(from), entries);
}

}  // namespace

int target_place(const position& pos, const board_sets& sets, int from, int to, char promotion,
                 int& count) {
    const std::uint8_t cell = from >= 0 && from < 64 ? pos.board[from] : 0;
    const bool listed =
        cell != 0 && !pos.illegal && to >= 0 && to < 64 && is_black(cell) != pos.white_to_move;
    if (listed) {
        count = 0;
        return kind_steps::with_kind(
            kind_of(cell), -1, [&](auto kind) __attribute__((always_inline)) {
                return kind_steps::place_of<kind.value>(pos, sets, from, to, promotion, count);
            });
    }
    counted_entries entries{to, promotion};
    if (from >= 0 && from < 64)
        count_listed(pos, sets.occupied(), from, entries);
    count = entries.count;
    return entries.place;
}

int target_place(const position& pos, int from, int to, char promotion, int& count) {
    board_sets sets;
    build_sets(pos.board, sets);
    return target_place(pos, sets, from, to, promotion, count);
}

text255 list_targets(const position& pos, std::string_view square) {
    text255 text;
    if (square.size() < 2)
        return text;
    const char f   = square[0];
    const int file = (f >= 'a' && f <= 'z' ? f - 'a' + 'A' : f) - 64;
    const int rank = square[1] - 48;
    target_list list;
    generate_targets(pos, file, rank, list);
    if (list.count == 0)
        return text;
    text.push_back(
        piece_letter(static_cast<piece_kind>(kind_of(pos.board[square_index(file, rank)]))));
    text.push_back(file_char(file));
    text.push_back(rank_char(rank));
    text.push_back('-');
    for (int i = 0; i < list.count; ++i) {
        const target_entry& e = list.entries[i];
        text.push_back(file_char(file_of(e.square)));
        text.push_back(rank_char(rank_of(e.square)));
        if (e.promotion != ' ')
            text.push_back(e.promotion);
        text.push_back(' ');
    }
    return text;
}

}  // namespace konvert
