// Coding the half-moves of a game by replaying them on a board of the
// encoder's own.
#include "g30/move_encoder.h"

#include <cassert>
#include <cstring>

#include "base/byte_scan.h"
#include "chess/board_move.h"
#include "chess/make_move.h"
#include "chess/target_list.h"
#include "g30/bit_writer.h"
#include "g30/g30_encoder.h"
#include "g30/g30_layout.h"

namespace konvert {

namespace {

// The place of each kind in the numbering order Q, N, R, B, K, P, indexed by
// the kind bits of a cell; the order is binding, a move is stored by this
// number. -1 for no piece (and the kind value no cell holds).
constexpr std::array<int, 8> kind_order = {
    -1,  // no_piece
    5,   // pawn
    1,   // knight
    3,   // bishop
    2,   // rook
    0,   // queen
    4,   // king
    -1,
};
constexpr int kind_count = 6;

bool is_piece_letter(char c) {
    return c == 'Q' || c == 'N' || c == 'R' || c == 'B' || c == 'K' || c == 'P';
}

// Orders the pieces of one side by their numbers: kind first, then square.
int numbering_key(std::uint8_t cell, int square) {
    return kind_order[kind_of(cell)] * 64 + square;
}

int square_of(char file_letter, char rank_digit) {
    return square_index(file_letter - 'a' + 1, rank_digit - '0');
}

}  // namespace

void list_side_pieces(const position& pos, bool black, side_pieces& out) {
    // One pass gathers each kind's squares in scan order; the kinds are then
    // joined in numbering order.
    std::array<std::array<std::uint8_t, 64>, kind_count> of_kind;
    std::array<int, kind_count> counts{};
    for (int square = 0; square < 64; ++square) {
        const std::uint8_t cell = pos.board[static_cast<std::size_t>(square)];
        const int order         = kind_order[kind_of(cell)];
        if (order < 0 || is_black(cell) != black)
            continue;
        const auto o                                      = static_cast<std::size_t>(order);
        of_kind[o][static_cast<std::size_t>(counts[o]++)] = static_cast<std::uint8_t>(square);
    }
    out.count = 0;
    for (std::size_t order = 0; order < kind_count; ++order)
        for (int i = 0; i < counts[order]; ++i)
            out.squares[static_cast<std::size_t>(out.count++)] =
                of_kind[order][static_cast<std::size_t>(i)];
}

void list_pieces(const position& pos, piece_lists& out) {
    list_side_pieces(pos, false, out.white);
    list_side_pieces(pos, true, out.black);
}

namespace {

// The code of a move from the mover's piece count c, the number n of its
// pieces before the moving one, the number of entries of the piece's target
// list and the place k of the move among them: the piece value in pw bits
// and then the place in tw bits, lowest bit first, one field of at most
// 6 + 5 bits. `width` receives pw + tw.
[[gnu::always_inline]] inline unsigned move_code(int c, int n, int entries, int k, int& width) {
    // Without a branch: whether the escape is free, and whether the place
    // needs it, differ from move to move.
    const int pw         = code_width(c);  // the mover has a piece or two at least
    const int free_value = n + c < 1 << pw ? 1 : 0;
    int tw               = code_width(entries);
    tw -= free_value & (tw > 0 ? 1 : 0);
    const int escaped     = free_value & (k >= 1 << tw ? 1 : 0);
    const int piece_value = n + (c & -escaped);
    const unsigned value  = static_cast<unsigned>(piece_value) & ((1u << pw) - 1);
    const unsigned place  = static_cast<unsigned>(k) & ((1u << tw) - 1);
    width                 = pw + tw;
    return value | place << pw;
}

// Writes the code of a move (see move_code).
void write_code(game_record& game, int c, int n, int entries, int k) {
    int width           = 0;
    const unsigned code = move_code(c, n, entries, k, width);
    bit_writer out(game);
    out.write_bits(width, code);
}

// The code of a read move on `pos`, given c and n; false, with its line,
// when the piece's target list does not hold the move.
bool write_move_code(game_record& game, const position& pos, const board_sets& sets,
                     const board_move& move, int c, int n, line_sink& sink) {
    int entries = 0;
    const int k = target_place(pos, sets, move.from, move.to, move.promotion, entries);
    if (k < 0) {
        sink.write_line("Error in write_g30_move!!!");
        return false;
    }
    write_code(game, c, n, entries, k);
    return true;
}

// c and n of write_g30_move from the numbers of the mover's pieces of each
// kind: every piece of a kind numbered before the moving piece's kind, and
// those of its kind on squares before its own.
void count_pieces(const std::array<int, 8>& of_kind, int mover_kind, int same_kind_before, int& c,
                  int& n) {
    const int mover_order = kind_order[static_cast<std::size_t>(mover_kind & 7)];
    c                     = 0;
    n                     = 0;
    for (int kind = pawn; kind <= king; ++kind) {
        c += of_kind[static_cast<std::size_t>(kind)];
        if (kind_order[static_cast<std::size_t>(kind)] < mover_order)
            n += of_kind[static_cast<std::size_t>(kind)];
    }
    if (mover_order >= 0)
        n += same_kind_before;
}

// kinds_before[kind]: the bytes of the kinds numbered before `kind` in a word
// of counts indexed by kind; kinds_before[0] those of all six kinds (no
// piece comes before every kind).
constexpr std::array<std::uint64_t, 8> kinds_before = [] {
    std::array<std::uint64_t, 8> masks{};
    for (int kind = 0; kind < 8; ++kind)
        for (int other = pawn; other <= king; ++other)
            if (kind == no_piece
                || kind_order[static_cast<std::size_t>(other)]
                       < kind_order[static_cast<std::size_t>(kind)])
                masks[static_cast<std::size_t>(kind)] |= std::uint64_t{0xFF} << (8 * other);
    return masks;
}();

// The sum of the eight bytes of a word (at most 255).
constexpr int byte_sum(std::uint64_t bytes) {
    return static_cast<int>((bytes * 0x0101010101010101u) >> 56);
}

// Texts of a few characters compared in place (a comparison of views calls
// the library): up to eight characters as one word.
bool same_text(const move_text& a, const move_text& b) {
    const std::size_t n = a.size();
    if (n != b.size())
        return false;
    static_assert(move_text::capacity >= 8);
    if (n <= 8)
        return ((load_text_word(a.data()) ^ load_text_word(b.data())) & first_bytes(n)) == 0;
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Whether entries 1..half_moves of `moves` and `played_texts` hold the same
// texts. The reader copies each text whole, so the entries are most often
// the same bytes, which one comparison of the whole range finds; bytes that
// differ beyond a text's end are told apart text by text.
bool same_moves(const game_record& game) {
    const auto n = static_cast<std::size_t>(game.half_moves);
    static_assert(sizeof(move_text) * (max_half_moves + 1) == sizeof game.moves);
    if (n == 0 || std::memcmp(&game.moves[1], &game.played_texts[1], n * sizeof(move_text)) == 0)
        return true;
    for (std::size_t i = 1; i <= n; ++i)
        if (!same_text(game.played_texts[i], game.moves[i]))
            return false;
    return true;
}

// The codes from what the game reader learnt of the moves, when it learnt
// them for exactly the stored moves. The bits gather in a word whose four
// low bytes are stored after every code (the bytes after the last bit are
// zeroed so, as the bit writer zeroes them); the whole bytes among them are
// then done with, without a branch.
bool write_learnt_codes(game_record& game) {
    if (game.played_count < game.half_moves)
        return false;
    if (!same_moves(game))
        return false;
    const auto start   = static_cast<std::uint32_t>(game.bit_count);  // never negative
    std::size_t byte   = start / 8;
    unsigned pending_n = start % 8;  // below 8 between codes
    // The bits of the current byte below the first new one are kept.
    std::uint64_t pending = game.game_bytes[byte] & ((1u << pending_n) - 1);
    std::uint32_t written = 0;
    for (int i = 1; i <= game.half_moves; ++i) {
        const played_move& played = game.played[static_cast<std::size_t>(i)];
        // The eight counts as the bytes of a word: c is the sum of the kinds'
        // bytes, n that of the kinds numbered before the mover's.
        const std::uint64_t counts = load_text_word(played.side_counts.data());
        const int c                = byte_sum(counts & kinds_before[0]);
        const int n = byte_sum(counts & kinds_before[played.kind & 7u]) + played.same_kind_before;
        int width   = 0;
        const unsigned code = move_code(c, n, played.list_count, played.list_place, width);
        // A code has at most 16 bits, so the pending bits fit in four bytes.
        assert(width <= 16);
        pending |= std::uint64_t{code} << pending_n;
        pending_n += static_cast<unsigned>(width);
        written += static_cast<std::uint32_t>(width);
        // No record comes near the end of the cells: see max_g30_record_bytes.
        assert(byte + 4 <= static_cast<std::size_t>(max_game_bytes));
        store_text_word32(&game.game_bytes[byte], static_cast<std::uint32_t>(pending));
        const unsigned whole = pending_n / 8;
        byte += whole;
        pending >>= 8 * whole;
        pending_n -= 8 * whole;
    }
    game.bit_count = static_cast<std::int32_t>(start + written);
    return true;
}

}  // namespace

bool write_g30_move(game_record& game, position& pos, std::int16_t i, line_sink& sink) {
    move_text coord = game.moves[static_cast<std::size_t>(i)];
    san_to_coord(pos, coord, sink);
    if (coord.empty() || !is_piece_letter(coord[0])) {
        sink.write_line("Error in write_g30_move");
        return false;
    }
    // A coordinate move: piece letter, origin, destination, and a promotion
    // letter for a pawn that reaches the last rank.
    const board_move move{square_of(coord[1], coord[2]), square_of(coord[3], coord[4]),
                          coord.size() > 5 ? coord[5] : ' '};

    // c is the mover's piece count and n the number of the mover's pieces
    // before the moving one in numbering order. A piece that is not the
    // mover's gets some n; its target list is then empty (only the side to
    // move has targets), which stops the coding.
    const bool black   = i % 2 == 0;
    const int from_key = numbering_key(pos.board[static_cast<std::size_t>(move.from)], move.from);
    int c              = 0;
    int n              = 0;
    for (int square = 0; square < 64; ++square) {
        const std::uint8_t cell = pos.board[static_cast<std::size_t>(square)];
        const int mine          = kind_order[kind_of(cell)] >= 0 && is_black(cell) == black ? 1 : 0;
        c += mine;
        n += mine & (numbering_key(cell, square) < from_key ? 1 : 0);
    }
    board_sets sets;
    build_sets(pos.board, sets);
    return write_move_code(game, pos, sets, move, c, n, sink);
}

bool write_g30_moves(game_record& game, line_sink& sink) {
    // Defensive, as in write_g30_game: longer games never reach the encoder.
    if (game.half_moves > max_record_half_moves)
        return false;
    if (write_learnt_codes(game))
        return true;
    position replay;
    init_position(replay);
    board_sets sets;
    build_sets(replay.board, sets);
    for (std::int16_t i = 1; i <= game.half_moves; ++i) {
        const move_text& stored = game.moves[static_cast<std::size_t>(i)];
        // The move is read once, coded and made: write_g30_move followed by
        // make_san_move, which would read the same text on the same board.
        move_text text = stored;
        board_move move;
        if (replay.illegal || !read_san_move(replay, text, move)) {
            // A text that does not convert: the general step writes its lines.
            if (!write_g30_move(game, replay, i, sink))
                return false;
            make_san_move(replay, stored, sink);
            build_sets(replay.board, sets);
            continue;
        }
        const bool black         = i % 2 == 0;
        const std::uint8_t mover = replay.board[static_cast<std::size_t>(move.from)];
        std::array<int, 8> of_kind{};
        for (int kind = pawn; kind <= king; ++kind)
            of_kind[static_cast<std::size_t>(kind)] =
                sets.count[make_cell(static_cast<piece_kind>(kind), black)];
        const std::uint64_t same_kind =
            sets.of_cell[make_cell(static_cast<piece_kind>(kind_of(mover)), black)];
        int c = 0;
        int n = 0;
        count_pieces(of_kind, kind_of(mover), count_bits(same_kind & (square_bit(move.from) - 1)),
                     c, n);
        if (!write_move_code(game, replay, sets, move, c, n, sink))
            return false;
        make_read_move(replay, sets, move);
    }
    return true;
}

}  // namespace konvert
