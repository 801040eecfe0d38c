// Converting long-form move texts to coordinate moves and making them.
#include "chess/make_move.h"

#include "chess/board_move.h"
#include "chess/target_list.h"

namespace konvert {

namespace {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A square text is read with the file letter taken case-insensitively.
int file_number(char c) {
    return upper(c) - 64;
}
int rank_number(char c) {
    return c - 48;
}

bool is_rank_digit(char c) {
    return c >= '1' && c <= '8';
}
bool is_promotion_letter(char c) {
    return c == 'N' || c == 'B' || c == 'R' || c == 'Q';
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

}  // namespace

bool read_coord_move(const position& pos, std::string_view text, board_move& move) {
    if (pos.illegal || text.size() < 5)
        return false;
    const int from_file = file_number(text[1]);
    const int from_rank = rank_number(text[2]);
    const int to_file   = file_number(text[3]);
    const int to_rank   = rank_number(text[4]);
    if (!test_squares(pos, static_cast<std::int16_t>(from_file),
                      static_cast<std::int16_t>(from_rank), static_cast<std::int16_t>(to_file),
                      static_cast<std::int16_t>(to_rank)))
        return false;
    move.from                = square_index(from_file, from_rank);
    move.to                  = square_index(to_file, to_rank);
    const std::size_t length = text.size() < 10 ? text.size() : 10;
    const char last          = text[length - 1];
    move.promotion           = length > 5 && is_promotion_letter(last) ? last : ' ';
    return true;
}

void play_on_board(std::array<std::uint8_t, 64>& board, const board_move& move) {
    const std::uint8_t mover = board[move.from];
    const int from_file      = file_of(move.from);
    const int to_file        = file_of(move.to);
    const int rank           = rank_of(move.from);
    const bool en_passant = kind_of(mover) == pawn && board[move.to] == 0 && from_file != to_file;
    // The castling rook goes with the king whatever stands on its squares.
    if (kind_of(mover) == king && from_file == 5 && (rank == 1 || rank == 8)
        && rank_of(move.to) == rank) {
        if (to_file == 3) {
            board[square_index(4, rank)] = board[square_index(1, rank)];
            board[square_index(1, rank)] = 0;
        } else if (to_file == 7) {
            board[square_index(6, rank)] = board[square_index(8, rank)];
            board[square_index(8, rank)] = 0;
        }
    }
    // Any diagonal pawn move to an empty square empties the cell beside it.
    if (en_passant)
        board[square_index(to_file, rank)] = 0;
    board[move.to]   = mover;
    board[move.from] = 0;
    if (move.promotion != ' ')
        board[move.to] = make_cell(kind_from_letter(move.promotion), is_black(mover));
}

bool convert_to_coord(const position& pos, move_text& text, line_sink& sink) {
    if (pos.illegal) {
        text.clear();
        return false;
    }
    int o_count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = upper(text[i] == '0' ? 'O' : text[i]);
        if (text[i] == 'O')
            ++o_count;
    }
    int from_file = 0, from_rank = 0, to_file = 0, to_rank = 0;
    if (o_count != 0) {
        // Castling is the king's move from the e-file: two "O" are the short
        // side, any other number the long side.
        from_file = 5;
        to_file   = o_count == 2 ? 7 : 3;
        from_rank = to_rank = pos.white_to_move ? 1 : 8;
    } else {
        // The destination is the last rank digit at position 4 or later with
        // its file before it; the origin the rank digit before that file, at
        // position 2 or later. Positions count from 1.
        int p = static_cast<int>(text.size());
        while (p >= 1 && !is_rank_digit(text[p - 1]))
            --p;
        if (p >= 4) {
            to_rank = rank_number(text[p - 1]);
            to_file = file_number(text[p - 2]);
            int q   = p - 2;
            while (q >= 1 && !is_rank_digit(text[q - 1]))
                --q;
            if (q >= 2) {
                from_rank = rank_number(text[q - 1]);
                from_file = file_number(text[q - 2]);
            }
        }
    }
    // A text without both squares leaves the numbers at 0, which the square
    // test refuses.
    if (!test_squares(pos, static_cast<std::int16_t>(from_file),
                      static_cast<std::int16_t>(from_rank), static_cast<std::int16_t>(to_file),
                      static_cast<std::int16_t>(to_rank))) {
        report_illegal(pos, text, sink);
        text.clear();
        return false;
    }
    const std::uint8_t mover = pos.board[square_index(from_file, from_rank)];
    move_text coord;
    coord.push_back(piece_letter(static_cast<piece_kind>(kind_of(mover))));
    coord.append(square_text(from_file, from_rank).view());
    coord.append(square_text(to_file, to_rank).view());
    if (kind_of(mover) == pawn && (to_rank == 1 || to_rank == 8)) {
        // A pawn text without a promotion letter at its end promotes to a
        // queen; the letter before the end is not tried.
        const char last = text.empty() ? ' ' : text.back();
        coord.push_back(is_promotion_letter(last) ? last : 'Q');
    }
    text = coord;
    return true;
}

void san_to_coord(position& pos, move_text& text, line_sink& sink) {
    if (!convert_to_coord(pos, text, sink))
        pos.illegal = true;
}

void make_coord_move(position& pos, std::string_view text, move_log* log) {
    board_move move;
    if (!read_coord_move(pos, text, move)) {
        pos.illegal = true;
        return;
    }
    ++pos.move_count;
    play_on_board(pos.board, move);
    pos.white_to_move = !pos.white_to_move;
    pos.last_move     = text;  // its first 10 characters
    if (log != nullptr)
        log->moves[pos.move_count % 400] = pos.last_move;
}

void make_san_move(position& pos, move_text text, line_sink& sink, move_log* log) {
    san_to_coord(pos, text, sink);
    make_coord_move(pos, text.view(), log);
}

}  // namespace konvert
