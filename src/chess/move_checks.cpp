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
#include <cstring>

#include "chess/board_move.h"
#include "chess/square_tables.h"

namespace konvert {

namespace {

using board_cells = std::array<std::uint8_t, 64>;

// The square of the king of the given colour that is visited last in the
// order a1, b1, ..., h1, a2, ..., h8 (a later king replaces an earlier one);
// -1 when there is none.
int find_king(const board_cells& board, bool black) {
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Fu;
    const std::uint64_t pattern  = 0x0101010101010101u * make_cell(king, black);
    // Bit rank * 8 + file (0-based) for every king: the visiting order.
    std::uint64_t visited = 0;
    for (int file = 0; file < 8; ++file) {
        // One file's eight cells, rank 1 in the lowest byte.
        std::uint64_t cells = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&cells, &board[file * 8], sizeof cells);
        } else {
            for (int rank = 7; rank >= 0; --rank)
                cells = cells << 8 | board[file * 8 + rank];
        }
        const std::uint64_t x = cells ^ pattern;
        // Bit rank * 8 + 7 for every byte of x that is zero, and no other bit.
        const std::uint64_t kings = ~(((x & low7) + low7) | x | low7);
        visited |= kings >> (7 - file);
    }
    if (visited == 0)
        return -1;
    const int last = 63 - std::countl_zero(visited);
    return square_index(last % 8 + 1, last / 8 + 1);
}

bool piece_on(const board_cells& board, const square_list& squares, std::uint8_t cell) {
    for (int i = 0; i < squares.count; ++i)
        if (board[squares.squares[i]] == cell)
            return true;
    return false;
}

// Is `square` among the targets of the pieces of the attacking colour,
// pawns attacking their forward diagonals when `pawns_attack`, and left out
// otherwise?
bool attacked(const board_cells& board, int square, bool attacker_black, bool pawns_attack) {
    const std::uint8_t colour = attacker_black ? black_piece : 0;
    if (piece_on(board, knight_targets[square], make_cell(knight, attacker_black))
        || piece_on(board, king_targets[square], make_cell(king, attacker_black)))
        return true;
    if (pawns_attack) {
        const int rank               = rank_of(square) - (attacker_black ? -1 : 1);
        const std::uint8_t pawn_cell = make_cell(pawn, attacker_black);
        const int file               = file_of(square);
        if (cell_at(board, file - 1, rank) == pawn_cell
            || cell_at(board, file + 1, rank) == pawn_cell)
            return true;
    }
    for (int d = 0; d < 8; ++d) {
        const square_list& ray    = ray_squares[square][d];
        const std::uint8_t slider = diagonal_direction(d) ? bishop : rook;
        for (int i = 0; i < ray.count; ++i) {
            const std::uint8_t cell = board[ray.squares[i]];
            if (cell == 0)
                continue;
            if ((cell & black_piece) == colour
                && (kind_of(cell) == slider || kind_of(cell) == queen))
                return true;
            break;
        }
    }
    return false;
}

bool king_attacked_after(const position& pos, const board_move& move, bool pawns_attack,
                         bool king_black) {
    board_cells board      = pos.board;
    const bool more_cells  = play_on_board(board, move);
    const std::uint8_t own = make_cell(king, king_black);
    // Unless the move changed a cell of a king of that colour (the piece that
    // moves is one, or it takes one, or castling or en passant changed more
    // cells), those kings stand where they stood before it; they are then
    // looked for on the unchanged board, whose words can be read without
    // waiting for the single cells just stored.
    const bool kings_moved = more_cells || pos.board[move.from] == own || pos.board[move.to] == own;
    const int king_square  = find_king(kings_moved ? board : pos.board, king_black);
    return king_square >= 0 && attacked(board, king_square, !king_black, pawns_attack);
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
