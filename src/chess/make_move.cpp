// Converting long-form move texts to coordinate moves and making them.
#include "chess/make_move.h"

#include <array>
#include <cstdint>

#include "chess/board_bits.h"
#include "chess/board_move.h"
#include "chess/kind_steps.h"
#include "chess/square_tables.h"

namespace konvert {

namespace {

char mover_letter(const position& pos, const board_move& move) {
    return piece_letter_of(pos.board[move.from]);
}

// The long form as the SAN parser hands it on, "Ng1f3" or "Pe7e8Q": an
// upper-case piece letter, two squares with lower-case files and perhaps an
// upper-case promotion letter. Read directly, it gives the same squares and
// promotion as the general reading below; a refused move is read again that
// way, so that its message shows the text in upper case.
bool read_plain_long_form(const position& pos, const move_text& text, board_move& move) {
    if (text.size() < 5 || text.size() > 6 || kind_from_letter(text[0]) == no_piece
        || !is_file_letter(text[1]) || !is_rank_digit(text[2]) || !is_file_letter(text[3])
        || !is_rank_digit(text[4]) || (text.size() == 6 && !is_promotion_letter(text[5])))
        return false;
    const int from    = square_of(text[1], text[2]);
    const int to      = square_of(text[3], text[4]);
    const int to_rank = rank_of(to);
    if (!squares_pass(pos, file_of(from), rank_of(from), file_of(to), to_rank))
        return false;
    move.from      = from;
    move.to        = to;
    move.promotion = ' ';
    if (kind_of(pos.board[move.from]) == pawn && end_rank(to_rank))
        move.promotion = text.size() == 6 ? text[5] : 'Q';
    return true;
}

// Castling: the king from the e-file of rank 1 or 8 to the c- or g-file of
// the same rank.
bool is_castling(std::uint8_t mover, const board_move& move) {
    return kind_of(mover) == king && kind_steps::castling_move(move);
}

// Any diagonal pawn move to an empty square takes the pawn beside it.
bool is_en_passant(std::uint8_t mover, std::uint8_t target, const board_move& move) {
    return kind_of(mover) == pawn && kind_steps::en_passant_move(target, move);
}

}  // namespace

bool read_coord_move(const position& pos, std::string_view text, board_move& move) {
    if (text.size() < 5)
        return false;
    const int from_file = file_number(text[1]);
    const int from_rank = rank_number(text[2]);
    const int to_file   = file_number(text[3]);
    const int to_rank   = rank_number(text[4]);
    if (!squares_pass(pos, from_file, from_rank, to_file, to_rank))
        return false;
    move.from                = square_index(from_file, from_rank);
    move.to                  = square_index(to_file, to_rank);
    const std::size_t length = text.size() < 10 ? text.size() : 10;
    const char last          = text[length - 1];
    move.promotion           = length > 5 && is_promotion_letter(last) ? last : ' ';
    return true;
}

bool moves_more_cells(const position& pos, const board_move& move) {
    const std::uint8_t mover = pos.board[static_cast<std::size_t>(move.from)];
    return is_castling(mover, move)
           || is_en_passant(mover, pos.board[static_cast<std::size_t>(move.to)], move);
}

namespace {

// The files and ranks of a move text's origin and destination, 0 where the
// text has none.
struct text_squares {
    int from_file = 0, from_rank = 0, to_file = 0, to_rank = 0;
};

// The squares of a long-form text, upper-cased already, with `o_count`
// letters "O" (castling, when not 0) for the side `white_to_move`.
text_squares squares_in(const move_text& text, int o_count, bool white_to_move) {
    text_squares s;
    if (o_count != 0) {
        // Castling is the king's move from the e-file: two "O" are the short
        // side, any other number the long side.
        s.from_file = 5;
        s.to_file   = o_count == 2 ? 7 : 3;
        s.from_rank = s.to_rank = white_to_move ? 1 : 8;
        return s;
    }
    // The destination is the last rank digit at position 4 or later with its
    // file before it; the origin the rank digit before that file, at position
    // 2 or later. Positions count from 1.
    int p = static_cast<int>(text.size());
    while (p >= 1 && !is_rank_digit(text[p - 1]))
        --p;
    if (p >= 4) {
        s.to_rank = rank_number(text[p - 1]);
        s.to_file = file_number(text[p - 2]);
        int q     = p - 2;
        while (q >= 1 && !is_rank_digit(text[q - 1]))
            --q;
        if (q >= 2) {
            s.from_rank = rank_number(text[q - 1]);
            s.from_file = file_number(text[q - 2]);
        }
    }
    return s;
}

}  // namespace

bool read_san_move(const position& pos, move_text& text, board_move& move) {
    if (read_plain_long_form(pos, text, move))
        return true;
    int o_count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = upper_ascii(text[i] == '0' ? 'O' : text[i]);
        if (text[i] == 'O')
            ++o_count;
    }
    const text_squares s = squares_in(text, o_count, pos.white_to_move);
    // A text without both squares leaves the numbers at 0, which the square
    // test refuses.
    if (!squares_pass(pos, s.from_file, s.from_rank, s.to_file, s.to_rank))
        return false;
    move.from      = square_index(s.from_file, s.from_rank);
    move.to        = square_index(s.to_file, s.to_rank);
    move.promotion = ' ';
    if (kind_of(pos.board[move.from]) == pawn && end_rank(s.to_rank)) {
        // A pawn text without a promotion letter at its end promotes to a
        // queen; the letter before the end is not tried.
        const char last = text.back();
        move.promotion  = is_promotion_letter(last) ? last : 'Q';
    }
    return true;
}

KONVERT_BIT_COUNT_CLONES
bool make_move(position& pos, const board_move& move) {
    const std::uint8_t mover = pos.board[static_cast<std::size_t>(move.from)];
    const std::uint8_t taken = pos.board[static_cast<std::size_t>(move.to)];
    const bool castling      = is_castling(mover, move);
    const bool en_passant    = is_en_passant(mover, taken, move);
    if (!castling && !en_passant) {
        // The origin and the destination alone change.
        move_text text;
        put_coord_text(text, piece_letter_of(mover), move);
        kind_steps::make_plain_move(pos, move, mover, taken, text);
        return false;
    }
    const auto set = [&](int square, std::uint8_t cell) {
        const auto at = static_cast<std::size_t>(square);
        pos.sets.change(square, pos.board[at], cell);
        pos.board[at] = cell;
    };
    const int rank = rank_of(move.from);
    if (castling) {
        // The castling rook goes with the king whatever stands on its squares.
        const int rook_from = square_index(file_of(move.to) == 3 ? 1 : 8, rank);
        const int rook_to   = square_index(file_of(move.to) == 3 ? 4 : 6, rank);
        set(rook_to, pos.board[static_cast<std::size_t>(rook_from)]);
        set(rook_from, 0);
    } else {
        set(square_index(file_of(move.to), rank), 0);  // the pawn taken en passant
    }
    set(move.to, mover);
    set(move.from, 0);
    if (move.promotion != ' ')
        set(move.to, make_cell(kind_from_letter(move.promotion), is_black(mover)));
    ++pos.move_count;
    pos.white_to_move = !pos.white_to_move;
    put_coord_text(pos.last_move, piece_letter_of(mover), move);
    return true;
}

void report_illegal(const position& pos, const move_text& text, line_sink& sink) {
    fixed_text<40> line;
    line.append("  move: ");
    char digits[5];
    int n          = 0;
    unsigned count = pos.move_count;
    do {
        digits[n++] = static_cast<char>('0' + count % 10);
        count /= 10;
    } while (count != 0);
    while (n != 0)
        line.push_back(digits[--n]);
    line.push_back('.');
    line.append(text.view());
    line.append(" illegal!!");
    sink.write_line(line.view());
}

void san_to_coord(position& pos, move_text& text, line_sink& sink) {
    board_move move;
    if (pos.illegal) {
        text.clear();
    } else if (read_san_move(pos, text, move)) {
        put_coord_text(text, mover_letter(pos, move), move);
    } else {
        report_illegal(pos, text, sink);
        pos.illegal = true;
        text.clear();
    }
}

void make_coord_move(position& pos, std::string_view text, move_log* log) {
    board_move move;
    if (!read_coord_move(pos, text, move)) {
        pos.illegal = true;
        return;
    }
    make_move(pos, move);
    pos.last_move = text;  // its first 10 characters, as the text was given
    if (log != nullptr)
        log->moves[pos.move_count % 400] = text;
}

bool read_to_make(position& pos, move_text text, line_sink& sink, board_move& move) {
    if (pos.illegal)
        return false;
    if (!read_san_move(pos, text, move)) {
        report_illegal(pos, text, sink);
        pos.illegal = true;
        return false;
    }
    return true;
}

void make_san_move(position& pos, move_text text, line_sink& sink, move_log* log) {
    // san_to_coord, then make_coord_move with its result; the result passes
    // the same square test again, so the move read once is made directly.
    board_move move;
    if (!read_to_make(pos, text, sink, move))
        return;
    make_move(pos, move);
    if (log != nullptr)
        log->moves[pos.move_count % 400] = pos.last_move;
}

}  // namespace konvert
