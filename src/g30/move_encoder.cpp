// Coding the half-moves of a game by replaying them on a board of the
// encoder's own.
#include "g30/move_encoder.h"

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

// The code of a move from the mover's piece count c and the number n of its
// pieces before the moving one, once the move is read: its place k in the
// piece's target list, and the two fields.
bool write_move_code(game_record& game, const position& pos, const board_move& move, int c, int n,
                     line_sink& sink) {
    int entries = 0;
    const int k = target_place(pos, move.from, move.to, move.promotion, entries);
    if (k < 0) {
        sink.write_line("Error in write_g30_move!!!");
        return false;
    }

    const int pw    = code_width(c);
    int tw          = code_width(entries);
    int piece_value = n;
    if (n + c < 1 << pw) {
        if (tw > 0)
            --tw;
        if (k >= 1 << tw)
            piece_value = n + c;
    }
    bit_writer out(game);
    out.write_bits(pw, static_cast<unsigned>(piece_value));
    out.write_bits(tw, static_cast<unsigned>(k));
    return true;
}

// The number of bits set; std::popcount becomes a library call on targets
// without an instruction for it.
constexpr int count_bits(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

// The squares of every cell value, one bit per square (bit square_index), and
// their number, kept beside the replay board, so that the piece numbers are
// counted from a few words instead of 64 cells. The replay board holds only
// cells made by make_cell, all below 16.
struct cell_squares {
    std::array<std::uint64_t, 16> of_cell{};
    std::array<int, 16> count{};

    void rebuild(const position& pos) {
        of_cell = {};
        count   = {};
        for (int square = 0; square < 64; ++square) {
            const std::uint8_t cell = pos.board[static_cast<std::size_t>(square)];
            of_cell[cell] |= std::uint64_t{1} << square;
            ++count[cell];
        }
    }
    void change(int square, std::uint8_t before, std::uint8_t after) {
        of_cell[before] &= ~(std::uint64_t{1} << square);
        of_cell[after] |= std::uint64_t{1} << square;
        --count[before];
        ++count[after];
    }
};

// c and n of write_g30_move, counted kind by kind: every piece of a kind
// numbered before the moving piece's kind, and those of its kind on squares
// before its own.
void count_pieces(const cell_squares& squares, std::uint8_t mover, int from, bool black, int& c,
                  int& n) {
    const int mover_order = kind_order[kind_of(mover)];
    c                     = 0;
    n                     = 0;
    for (int kind = pawn; kind <= king; ++kind) {
        const int count = squares.count[make_cell(static_cast<piece_kind>(kind), black)];
        c += count;
        if (kind_order[static_cast<std::size_t>(kind)] < mover_order)
            n += count;
    }
    if (mover_order >= 0) {
        const std::uint64_t same_kind =
            squares.of_cell[make_cell(static_cast<piece_kind>(kind_of(mover)), black)];
        n += count_bits(same_kind & ((std::uint64_t{1} << from) - 1));
    }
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
    return write_move_code(game, pos, move, c, n, sink);
}

bool write_g30_moves(game_record& game, line_sink& sink) {
    // Defensive, as in write_g30_game: longer games never reach the encoder.
    if (game.half_moves > max_record_half_moves)
        return false;
    position replay;
    init_position(replay);
    cell_squares squares;
    squares.rebuild(replay);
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
            squares.rebuild(replay);
            continue;
        }
        const std::uint8_t mover = replay.board[static_cast<std::size_t>(move.from)];
        const std::uint8_t taken = replay.board[static_cast<std::size_t>(move.to)];
        int c                    = 0;
        int n                    = 0;
        count_pieces(squares, mover, move.from, i % 2 == 0, c, n);
        if (!write_move_code(game, replay, move, c, n, sink))
            return false;
        if (make_read_move(replay, move)) {
            squares.rebuild(replay);  // castling or en passant changed more cells
        } else {
            squares.change(move.from, mover, 0);
            squares.change(move.to, taken, replay.board[static_cast<std::size_t>(move.to)]);
        }
    }
    return true;
}

}  // namespace konvert
