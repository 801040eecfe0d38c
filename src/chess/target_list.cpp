// The square test and the target lists of the six kinds of piece.
#include "chess/target_list.h"

#include "chess/board_bits.h"
#include "chess/square_tables.h"

namespace konvert {

namespace {

char file_letter(int file) {
    return static_cast<char>('a' - 1 + file);
}
char rank_digit(int rank) {
    return static_cast<char>('0' + rank);
}

// The number of king steps from square a to square b: along a ray, the
// place of b on the ray from a, counted from 1.
int steps_between(int a, int b) {
    const int files = file_of(a) > file_of(b) ? file_of(a) - file_of(b) : file_of(b) - file_of(a);
    const int ranks = rank_of(a) > rank_of(b) ? rank_of(a) - rank_of(b) : rank_of(b) - rank_of(a);
    return files > ranks ? files : ranks;
}

// Where the entries of a list go: written out (generate_targets), or only
// counted while the place of one entry is looked for (target_place). Both
// take the entries in the list's order.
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

// Castling asks for the board alone: the squares between the king's square
// on the e-file and the corner empty, and the own rook in the corner.
bool short_castling_open(const std::array<std::uint8_t, 64>& b, int rank, std::uint8_t own_rook) {
    return cell_at(b, 6, rank) == 0 && cell_at(b, 7, rank) == 0 && cell_at(b, 8, rank) == own_rook;
}
bool long_castling_open(const std::array<std::uint8_t, 64>& b, int rank, std::uint8_t own_rook) {
    return cell_at(b, 2, rank) == 0 && cell_at(b, 3, rank) == 0 && cell_at(b, 4, rank) == 0
           && cell_at(b, 1, rank) == own_rook;
}

template <class Entries>
void castling_targets(const position& pos, int from, list_builder<Entries>& list) {
    const bool white = pos.white_to_move;
    const int rank   = white ? 1 : 8;
    if (from != square_index(5, rank))
        return;
    const std::uint8_t own_rook = make_cell(rook, !white);
    if (short_castling_open(pos.board, rank, own_rook))
        list.target(7, rank);
    if (long_castling_open(pos.board, rank, own_rook))
        list.target(3, rank);
}

// The en passant test reads the last move's text alone: exactly "P", the
// neighbouring file, the rank two ahead of the pawn, the same file and the
// pawn's own rank.
bool double_step_beside(const move_text& last, int file, int rank, int forward) {
    return last.size() == 5 && last[0] == 'P' && last[1] == file_letter(file)
           && last[2] == rank_digit(rank + 2 * forward) && last[3] == file_letter(file)
           && last[4] == rank_digit(rank);
}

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

// The origins of a move to `to` by the pieces `cell`, which is a piece of the
// side to move and open to `to`; each rule of the lists above read backwards.
struct origin_finder {
    const position& pos;
    const board_sets& sets;
    std::uint8_t cell;
    int to;
    std::uint64_t origins = 0;

    // Knight and king steps are symmetric: a piece one step from `to` reaches
    // it. So does a long-range piece that is the first piece on a ray from
    // `to`, the ray being of its kind.
    void stepping(const std::array<std::uint64_t, 64>& steps, bool of_kind) {
        origins |= steps[to] & (of_kind ? sets.of_cell[cell] : 0);
    }
    void rays(bool diagonal, bool straight) {
        const std::uint64_t pieces       = sets.of_cell[cell];
        const std::uint64_t on_diagonals = diagonal ? line_bits[0][to] & pieces : 0;
        const std::uint64_t on_lines     = straight ? line_bits[1][to] & pieces : 0;
        if (on_diagonals != 0)
            origins |= first_bits_on_lines(to, sets.occupied(), true) & on_diagonals;
        if (on_lines != 0)
            origins |= first_bits_on_lines(to, sets.occupied(), false) & on_lines;
    }
    void castling() {
        const bool white = pos.white_to_move;
        const int rank   = white ? 1 : 8;
        const int from   = square_index(5, rank);
        if (pos.board[from] != cell)
            return;
        const std::uint8_t own_rook = make_cell(rook, !white);
        if ((to == square_index(7, rank) && short_castling_open(pos.board, rank, own_rook))
            || (to == square_index(3, rank) && long_castling_open(pos.board, rank, own_rook)))
            origins |= square_bit(from);
    }
    // A step ahead to an empty `to`, the double step from the pawn's first
    // rank over an empty square, and a capture: of the piece on `to`, or en
    // passant beside the pawn that made a double step.
    void pawns() {
        const bool black           = is_black(cell);
        const std::uint64_t pawns  = sets.of_cell[cell];
        const std::uint64_t behind = pawn_behind_bits[black ? 1 : 0][to];
        const std::uint64_t takers = pawn_attack_bits[black ? 1 : 0][to] & pawns;
        if (pos.board[to] != 0) {
            origins |= takers;
            return;
        }
        origins |= behind & pawns;
        if ((behind & sets.occupied()) == 0)
            origins |= pawn_double_step_bits[black ? 1 : 0][to] & pawns;
        const int forward = black ? -1 : 1;
        if (takers != 0
            && double_step_beside(pos.last_move, file_of(to), rank_of(to) - forward, forward))
            origins |= takers;
    }
};

}  // namespace

std::uint64_t origins_reaching(const position& pos, const board_sets& sets, std::uint8_t cell,
                               int to) {
    // Only pieces of the side to move have targets, and every target is
    // empty or holds a piece of the other colour.
    if (pos.illegal || to < 0 || to >= 64 || cell == 0 || cell >= 16
        || is_black(cell) == pos.white_to_move || !open_to(cell, pos.board[to]))
        return 0;
    origin_finder find{pos, sets, cell, to};
    // The steps of knights and kings without a branch; the other kinds in
    // order of how often they move.
    const auto kind = static_cast<piece_kind>(kind_of(cell));
    find.stepping(knight_bits, kind == knight);
    find.stepping(king_bits, kind == king);
    if (kind == pawn)
        find.pawns();
    else if (kind == bishop || kind == rook || kind == queen)
        find.rays(kind != rook, kind != bishop);
    else if (kind == king)
        find.castling();
    return find.origins;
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
            castling_targets(pos, from, list);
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

constexpr step_places knight_places = make_step_places(knight_targets);
constexpr step_places king_places   = make_step_places(king_targets);

// The listed steps of a knight or king: its entries are the steps to squares
// that hold no piece of its own colour, in the list's order.
void count_steps(const step_places& places, const std::array<std::uint64_t, 64>& steps,
                 std::uint64_t own, int from, counted_entries& out) {
    const std::uint64_t open = steps[from] & ~own;
    const int place          = places.place[from][out.to];
    if (out.promotion == ' ' && place >= 0 && (open & square_bit(out.to)) != 0)
        out.place = out.count + count_bits(open & places.before[from][place]);
    out.count += count_bits(open);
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

constexpr ray_order ray_orders = make_ray_order();

// The list of a bishop, rook or queen: along each ray of its kind, in the
// directions' order, the squares up to and including the first piece, short
// of it when it is a piece of the mover's own colour. Every square of a ray
// before `to` is empty, so the place of `to` is the number of entries on the
// squares before it in the list's order.
void count_rays(int from, std::uint64_t occupied, std::uint64_t own, bool diagonal, bool straight,
                counted_entries& out) {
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
// right, and the double step. Each group is there or not, as in
// pawn_targets.
void count_pawn(const position& pos, int from, counted_entries& out) {
    const auto& b            = pos.board;
    const std::uint8_t mover = b[static_cast<std::size_t>(from)];
    const bool white         = !is_black(mover);
    const int forward        = white ? 1 : -1;
    const int file           = file_of(from);
    const int rank           = rank_of(from);
    const int ahead          = rank + forward;
    if (ahead < 1 || ahead > 8)
        return;  // a pawn on its last rank (set up so) has no targets
    const bool last = white ? ahead >= 8 : ahead <= 1;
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
    const move_text& lm  = pos.last_move;
    const bool step_text = lm.size() == 5 && lm[0] == 'P' && lm[1] == lm[3]
                           && lm[2] == rank_digit(rank + 2 * forward) && lm[4] == rank_digit(rank);
    const int step_file = step_text ? lm[1] - 'a' + 1 : 0;

    const int ahead_square  = square_index(file, ahead);
    const bool ahead_empty  = b[static_cast<std::size_t>(ahead_square)] == 0;
    const int start         = white ? 2 : 7;
    const int double_square = square_index(file, ahead + forward);
    const bool double_there =
        rank == start && ahead_empty && b[static_cast<std::size_t>(double_square)] == 0;
    const auto add = [&](bool present, int square, int entries, int place) {
        if (out.place < 0 && present && square == out.to && place >= 0)
            out.place = out.count + place;
        out.count += present ? entries : 0;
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

}  // namespace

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
    counted_entries entries{to, promotion};
    const std::uint8_t cell = from >= 0 && from < 64 ? pos.board[from] : 0;
    const piece_kind kind   = static_cast<piece_kind>(kind_of(cell));
    const bool listed =
        cell != 0 && !pos.illegal && to >= 0 && to < 64 && is_black(cell) != pos.white_to_move;
    if (listed && kind == pawn) {
        count_pawn(pos, from, entries);
    } else if (listed) {
        const std::size_t colour = is_black(cell) ? black_piece : 0;
        std::uint64_t own        = 0;
        for (int k = pawn; k <= king; ++k)
            own |= sets.of_cell[colour + static_cast<std::size_t>(k)];
        if (kind == bishop || kind == rook || kind == queen) {
            count_rays(from, sets.occupied(), own, kind != rook, kind != bishop, entries);
        } else if (kind == knight) {
            count_steps(knight_places, knight_bits, own, from, entries);
        } else if (kind == king) {
            count_steps(king_places, king_bits, own, from, entries);
            list_builder<counted_entries> list{pos.board, sets.occupied(), cell, from, entries};
            castling_targets(pos, from, list);
        }
    } else if (from >= 0 && from < 64) {
        count_listed(pos, sets.occupied(), from, entries);
    }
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
    text.push_back(file_letter(file));
    text.push_back(rank_digit(rank));
    text.push_back('-');
    for (int i = 0; i < list.count; ++i) {
        const target_entry& e = list.entries[i];
        text.push_back(file_letter(file_of(e.square)));
        text.push_back(rank_digit(rank_of(e.square)));
        if (e.promotion != ' ')
            text.push_back(e.promotion);
        text.push_back(' ');
    }
    return text;
}

}  // namespace konvert
