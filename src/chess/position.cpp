// Setting up the initial position and the text forms of cells and squares.
#include "chess/position.h"

namespace konvert {

namespace {

// Builds the starting board once, hands out copies of it, and reads or changes single cells by
// file and rank, both counted from 1. The set-up fills the cells first and derives the square sets
// from them, while set_cell updates both together, so the two views keep describing one board. The
// cell functions test on_board before they index the board.
position make_start_position() {
    position pos{};
    pos.white_to_move = true;
    pos.illegal       = false;
    pos.move_count    = 0;
    pos.last_move.clear();
    constexpr std::array<piece_kind, 8> back_rank = {rook, knight, bishop, queen,
                                                     king, bishop, knight, rook};
    for (int file = 1; file <= 8; ++file) {
        for (int rank = 1; rank <= 8; ++rank)
            pos.board[square_index(file, rank)] = 0;
        const piece_kind piece           = back_rank[file - 1];
        pos.board[square_index(file, 1)] = make_cell(piece, false);
        pos.board[square_index(file, 2)] = make_cell(pawn, false);
        pos.board[square_index(file, 7)] = make_cell(pawn, true);
        pos.board[square_index(file, 8)] = make_cell(piece, true);
    }
    // Reads the finished cells, so it has to follow the loop.
    build_sets(pos.board, pos.sets);
    return pos;
}

}  // namespace

// Every game starts from the same position: set up once and copied, which
// costs a few stores instead of building the sets anew for each game.
void init_position(position& pos) {
    static const position start = make_start_position();
    pos                         = start;
}

void init_position(position& pos, move_log& log) {
    init_position(pos);
    // The first move is logged in entry 1, so entry 0 stays empty until move 400.
    for (move_text& entry : log.moves)
        entry.clear();
}

char cell_colour(const position& pos, int file, int rank) {
    if (!on_board(file, rank))
        return '.';
    const std::uint8_t cell = pos.board[square_index(file, rank)];
    if (cell == 0)
        return '.';
    return is_black(cell) ? 'B' : 'W';
}

char cell_piece(const position& pos, int file, int rank) {
    if (!on_board(file, rank))
        return '.';
    return piece_letter_of(pos.board[square_index(file, rank)]);
}

// Changes the cell and its sets alone; the side to move, the count and last_move stay as they
// were.
void set_cell(position& pos, int file, int rank, std::string_view cell) {
    if (!on_board(file, rank))
        return;
    std::uint8_t value = 0;
    if (cell.size() == 2 && (cell[0] == 'W' || cell[0] == 'B')) {
        const piece_kind kind = kind_from_letter(cell[1]);
        if (kind != no_piece)
            value = make_cell(kind, cell[0] == 'B');
    }
    const int square = square_index(file, rank);
    // Needs the old cell, so it runs before the board is overwritten.
    pos.sets.change(square, pos.board[square], value);
    pos.board[square] = value;
}

fixed_text<2> square_text(int file, int rank) {
    fixed_text<2> text;
    text.push_back(file_letter(file));
    text.push_back(rank_digit(rank));
    return text;
}

}  // namespace konvert
