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
// piece_kind; the order is binding, a move is stored by this number.
constexpr std::array<int, 7> kind_order = {
    -1,  // no_piece
    5,   // pawn
    1,   // knight
    3,   // bishop
    2,   // rook
    0,   // queen
    4,   // king
};
constexpr int kind_count = 6;

bool is_piece_letter(char c) {
    return c == 'Q' || c == 'N' || c == 'R' || c == 'B' || c == 'K' || c == 'P';
}

int square_of(char file_letter, char rank_digit) {
    return square_index(file_letter - 'a' + 1, rank_digit - '0');
}

}  // namespace

void list_pieces(const position& pos, piece_lists& out) {
    // Count each side's pieces of each kind, then place every piece behind
    // those of the kinds before it; the scan order keeps one kind in order.
    std::array<int, kind_count> white_next{};
    std::array<int, kind_count> black_next{};
    for (const std::uint8_t cell : pos.board) {
        const int order = kind_order[kind_of(cell)];
        if (order < 0)
            continue;
        ++(is_black(cell) ? black_next : white_next)[static_cast<std::size_t>(order)];
    }
    out.white.count = 0;
    out.black.count = 0;
    for (int order = 0; order < kind_count; ++order) {
        const auto o  = static_cast<std::size_t>(order);
        const int w   = white_next[o];
        const int b   = black_next[o];
        white_next[o] = out.white.count;
        black_next[o] = out.black.count;
        out.white.count += w;
        out.black.count += b;
    }
    for (int square = 0; square < 64; ++square) {
        const std::uint8_t cell = pos.board[static_cast<std::size_t>(square)];
        const int order         = kind_order[kind_of(cell)];
        if (order < 0)
            continue;
        side_pieces& side = is_black(cell) ? out.black : out.white;
        int& next = (is_black(cell) ? black_next : white_next)[static_cast<std::size_t>(order)];
        side.squares[static_cast<std::size_t>(next++)] = static_cast<std::uint8_t>(square);
    }
}

bool write_g30_move(game_record& game, position& pos, std::int16_t i, line_sink& sink) {
    piece_lists pieces;
    list_pieces(pos, pieces);
    const side_pieces& mover = i % 2 != 0 ? pieces.white : pieces.black;
    const int c              = mover.count;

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

    // A piece that is not the mover's is not found; its target list is then
    // empty (only the side to move has targets), which stops below.
    int n = 0;
    while (n < c && mover.squares[static_cast<std::size_t>(n)] != from)
        ++n;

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
