// The two move checks. Each one answers whether the king's square is among
// the targets of the attacking side's pieces after the move. Instead of
// gathering those target lists, the answer is found from the king's square
// outwards, which gives the same result: a knight or king of the attacking
// side on a knight or king step from the king's square, a bishop, rook or
// queen as the first piece on a ray of its kind, and for gives_check a pawn
// on a square from which one of its two forward diagonals is the king's.
// Castling entries are never a king's square (their squares are empty), and
// the move is made on a copy of the board alone.
#include "chess/move_checks.h"

#include <bit>

#include "chess/board_bits.h"
#include "chess/board_move.h"
#include "chess/square_tables.h"

namespace konvert {

namespace {

// The square of the king of the given colour that is visited last in the
// order a1, b1, ..., h1, a2, ..., h8 (a later king replaces an earlier one),
// among the squares `kings`; -1 when there is none.
int last_king(std::uint64_t kings) {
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

// Does any of the squares hold `cell`? All are looked at, so that the answer
// costs no guess.
bool piece_on(const board_cells& board, const square_list& squares, std::uint8_t cell) {
    bool found = false;
    for (int i = 0; i < squares.count; ++i)
        found |= board[squares.squares[i]] == cell;
    return found;
}

// Is `square` among the targets of the pieces of the attacking colour,
// pawns attacking their forward diagonals when `pawns_attack`, and left out
// otherwise? `occupied` holds the squares of the pieces on `board`.
bool attacked(const board_cells& board, std::uint64_t occupied, int square, bool attacker_black,
              bool pawns_attack) {
    bool hit = piece_on(board, knight_targets[square], make_cell(knight, attacker_black))
               | piece_on(board, king_targets[square], make_cell(king, attacker_black));
    if (pawns_attack) {
        const int rank               = rank_of(square) - (attacker_black ? -1 : 1);
        const std::uint8_t pawn_cell = make_cell(pawn, attacker_black);
        const int file               = file_of(square);
        hit |= cell_at(board, file - 1, rank) == pawn_cell
               || cell_at(board, file + 1, rank) == pawn_cell;
    }
    // The first piece on each ray attacks when it is a bishop or queen on a
    // diagonal, a rook or queen on a line, of the attacking colour: a set of
    // cell values each, tested by shifting.
    const auto cells_of = [&](piece_kind a, piece_kind b) {
        return (1u << make_cell(a, attacker_black)) | (1u << make_cell(b, attacker_black));
    };
    const unsigned diagonal_attackers = cells_of(bishop, queen);
    const unsigned line_attackers     = cells_of(rook, queen);
    for (int d = 0; d < 8; ++d) {
        const int first = first_on_ray(square, d, occupied);
        if (first == 64)
            continue;
        const unsigned attackers = diagonal_direction(d) ? diagonal_attackers : line_attackers;
        // A cell is read by its colour bit and kind bits alone.
        hit |= ((attackers >> (board[static_cast<std::size_t>(first)] & 15u)) & 1u) != 0;
    }
    return hit;
}

bool king_attacked_after(const position& pos, const board_move& move, bool pawns_attack,
                         bool king_black) {
    board_cells board      = pos.board;
    const bool more_cells  = play_on_board(board, move);
    const std::uint8_t own = make_cell(king, king_black);
    // Unless castling or en passant changed more cells, the board after the
    // move differs from the one before it in the origin and the destination
    // alone, so its sets of squares are those of the unchanged board with
    // these two corrected: the unchanged board's words can be read without
    // waiting for the single cells just stored.
    std::uint64_t kings    = 0;
    std::uint64_t occupied = 0;
    if (more_cells) {
        kings    = squares_holding(board, own);
        occupied = occupied_squares(board);
    } else {
        const std::uint64_t both = square_bit(move.from) | square_bit(move.to);
        kings                    = squares_holding(pos.board, own) & ~both;
        if (board[static_cast<std::size_t>(move.to)] == own)
            kings |= square_bit(move.to);
        occupied = (occupied_squares(pos.board) & ~both) | square_bit(move.to);
    }
    const int king_square = last_king(kings);
    return king_square >= 0 && attacked(board, occupied, king_square, !king_black, pawns_attack);
}

}  // namespace

bool read_move_leaves_king_attacked(const position& pos, const board_move& move) {
    // The king of the side that moves, attacked by the other side's pieces
    // other than pawns.
    return king_attacked_after(pos, move, false, !pos.white_to_move);
}

bool read_move_gives_check(const position& pos, const board_move& move) {
    // The other side's king, attacked by the mover's pieces, pawns included.
    return king_attacked_after(pos, move, true, pos.white_to_move);
}

bool leaves_king_attacked(const position& pos, const move_text& move) {
    board_move m;
    return read_coord_move(pos, move.view(), m) && read_move_leaves_king_attacked(pos, m);
}

bool gives_check(const position& pos, const move_text& move, line_sink& sink) {
    if (pos.illegal)
        return false;
    move_text text = move;
    board_move m;
    if (!read_san_move(pos, text, m)) {
        report_illegal(pos, text, sink);
        return false;
    }
    return read_move_gives_check(pos, m);
}

}  // namespace konvert
