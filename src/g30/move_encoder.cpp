// Coding the half-moves of a game by replaying them on a board of the
// encoder's own.
#include "g30/move_encoder.h"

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

bool write_g30_move(game_record& game, position& pos, std::int16_t i, line_sink& sink) {
    move_text coord = game.moves[static_cast<std::size_t>(i)];
    san_to_coord(pos, coord, sink);
    if (coord.empty() || !is_piece_letter(coord[0])) {
        sink.write_line("Error in write_g30_move");
        return false;
    }
    // A coordinate move: piece letter, origin, destination, and a promotion
    // letter for a pawn that reaches the last rank.
    const int from       = square_of(coord[1], coord[2]);
    const int to         = square_of(coord[3], coord[4]);
    const char promotion = coord.size() > 5 ? coord[5] : ' ';

    // c is the mover's piece count and n the number of the mover's pieces
    // before the moving one in numbering order. A piece that is not the
    // mover's gets some n; its target list is then empty (only the side to
    // move has targets), which stops below.
    const bool black   = i % 2 == 0;
    const int from_key = numbering_key(pos.board[static_cast<std::size_t>(from)], from);
    int c              = 0;
    int n              = 0;
    for (int square = 0; square < 64; ++square) {
        const std::uint8_t cell = pos.board[static_cast<std::size_t>(square)];
        const int mine          = kind_order[kind_of(cell)] >= 0 && is_black(cell) == black ? 1 : 0;
        c += mine;
        n += mine & (numbering_key(cell, square) < from_key ? 1 : 0);
    }

    target_list targets;
    generate_targets(pos, file_of(from), rank_of(from), targets);
    int k = 0;
    while (k < targets.count
           && (targets.entries[static_cast<std::size_t>(k)].square != to
               || targets.entries[static_cast<std::size_t>(k)].promotion != promotion))
        ++k;
    if (k == targets.count) {
        sink.write_line("Error in write_g30_move!!!");
        return false;
    }

    const int pw    = code_width(c);
    int tw          = code_width(targets.count);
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

bool write_g30_moves(game_record& game, line_sink& sink) {
    // Defensive, as in write_g30_game: longer games never reach the encoder.
    if (game.half_moves > max_record_half_moves)
        return false;
    position replay;
    init_position(replay);
    for (std::int16_t i = 1; i <= game.half_moves; ++i) {
        if (!write_g30_move(game, replay, i, sink))
            return false;
        make_san_move(replay, game.moves[static_cast<std::size_t>(i)], sink);
    }
    return true;
}

}  // namespace konvert
