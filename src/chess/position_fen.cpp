// Writing a position as FEN.
#include "chess/position_fen.h"

#include <charconv>

#include "base/text_rules.h"
#include "chess/move_checks.h"
#include "chess/target_order.h"

namespace konvert {

namespace {

// Writes a position as the six FEN fields, working from the board, the side to move, the last
// move's text and the move count. Castling rights and the en passant square are not stored in the
// position, so helpers derive them while position_fen appends the fields in order.
char fen_letter(std::uint8_t cell) {
    const char letter = piece_letter_of(cell);
    return is_black(cell) ? lower_ascii(letter) : letter;
}

std::uint8_t cell_on(const position& pos, int file, int rank) {
    return pos.board[static_cast<std::size_t>(square_index(file, rank))];
}

// Judged by where king and rook stand now; a rook that left its corner and came back still counts.
bool castling_open(const position& pos, bool black, int rook_file) {
    const int rank = black ? 8 : 1;
    return cell_on(pos, 5, rank) == make_cell(king, black)
           && cell_on(pos, rook_file, rank) == make_cell(rook, black);
}

// The square a pawn passed over with the last move, where a pawn of the side
// to move beside it may take it; empty otherwise.
fixed_text<2> en_passant_square(const position& pos) {
    const bool black  = !pos.white_to_move;   // the side that takes
    const int forward = pawn_forward(black);  // the taker's direction
    const int passed  = target_order::passed_square(pos.last_move, forward);
    if (passed < 0)
        return {};
    const int file = file_of(passed);
    // After Pe2e4 Black takes with forward -1: the passed square is e3, and 3 - (-1) gives rank 4,
    // where the pawn stands.
    const int rank = rank_of(passed) - forward;  // where the pawn went
    // last_move is only text, and set_cell can alter the board without it, so the cells must
    // confirm the pawn.
    if (cell_on(pos, file, rank) != make_cell(pawn, !black))
        return {};
    if (cell_on(pos, file, rank + forward) != 0)
        return {};
    // A pawn beside it whose capture the move checks allow: one that does
    // not leave its own king attacked.
    const std::uint8_t taker = make_cell(pawn, black);
    for (const int from_file : {file - 1, file + 1}) {
        // Beside an a- or h-file pawn one neighbour is file 0 or 9, which must be skipped before
        // cell_on indexes the board.
        if (from_file < 1 || from_file > 8 || cell_on(pos, from_file, rank) != taker)
            continue;
        move_text capture("P");
        append_square_text(capture, square_index(from_file, rank));
        append_square_text(capture, square_index(file, rank + forward));
        // The check plays the capture on a copy with both pawns gone from their rank, so a line
        // opened onto the king counts.
        if (!leaves_king_attacked(pos, capture))
            return square_text(file, rank + forward);
    }
    return {};
}

}  // namespace

fixed_text<96> position_fen(const position& pos) {
    // The longest case fits: 71 characters of board, 13 for the middle fields and spaces, 5
    // digits.
    fixed_text<96> fen;
    for (int rank = 8; rank >= 1; --rank) {
        int empty = 0;
        for (int file = 1; file <= 8; ++file) {
            const std::uint8_t cell = cell_on(pos, file, rank);
            if (kind_of(cell) == no_piece) {
                ++empty;
                continue;
            }
            if (empty != 0)
                fen.push_back(static_cast<char>('0' + empty));
            empty = 0;
            fen.push_back(fen_letter(cell));
        }
        // Flushes the run that reaches the h-file: a lone pawn on e4 gives "4P3".
        if (empty != 0)
            fen.push_back(static_cast<char>('0' + empty));
        if (rank != 1)
            fen.push_back('/');
    }
    fen.append(pos.white_to_move ? " w " : " b ");
    const std::size_t before = fen.size();
    if (castling_open(pos, false, 8))
        fen.push_back('K');
    if (castling_open(pos, false, 1))
        fen.push_back('Q');
    if (castling_open(pos, true, 8))
        fen.push_back('k');
    if (castling_open(pos, true, 1))
        fen.push_back('q');
    if (fen.size() == before)
        fen.push_back('-');
    fen.push_back(' ');
    const fixed_text<2> passed = en_passant_square(pos);
    fen.append(passed.empty() ? std::string_view("-") : passed.view());
    // The position keeps no half-move clock, so this field is constant.
    fen.append(" 0 ");
    char digits[8];
    // Counts 0 and 1 give move 1, count 2 gives move 2.
    const auto end = std::to_chars(digits, digits + sizeof digits, pos.move_count / 2 + 1).ptr;
    fen.append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    return fen;
}

}  // namespace konvert
