// SAN words that round-trip through parse_pgn_move: each candidate form is
// handed to the real parser on the same position, and the first one that it
// resolves to the move itself is taken.
#include "g30/san_writer.h"

#include <array>

#include "base/line_sink.h"
#include "chess/move_checks.h"
#include "chess/target_list.h"
#include "pgn/san_parser.h"

namespace konvert {

namespace {

// How much of the origin square a word names, in the order they are tried.
enum class origin_hint : std::uint8_t { none, file, rank, square };
constexpr std::array<origin_hint, 4> hints_in_order = {origin_hint::none, origin_hint::file,
                                                       origin_hint::rank, origin_hint::square};

bool hint_names(origin_hint hint, int from, int square) {
    switch (hint) {
        case origin_hint::none:
            return true;
        case origin_hint::file:
            return file_of(square) == file_of(from);
        case origin_hint::rank:
            return rank_of(square) == rank_of(from);
        case origin_hint::square:
            return square == from;
    }
    return false;
}

move_text long_form(char piece, int from, int to, char promotion) {
    move_text text;
    text.push_back(piece);
    text.append(square_text(file_of(from), rank_of(from)).view());
    text.append(square_text(file_of(to), rank_of(to)).view());
    if (promotion != ' ')
        text.push_back(promotion);
    return text;
}

// Can a piece of this kind on `square` reach `to` at all, on an empty board?
// A quick test before the target list is asked. Pawns never get here.
bool in_reach(piece_kind kind, int square, int to) {
    const int df = file_of(to) > file_of(square) ? file_of(to) - file_of(square)
                                                 : file_of(square) - file_of(to);
    const int dr = rank_of(to) > rank_of(square) ? rank_of(to) - rank_of(square)
                                                 : rank_of(square) - rank_of(to);
    switch (kind) {
        case knight:
            return (df == 1 && dr == 2) || (df == 2 && dr == 1);
        case bishop:
            return df == dr;
        case rook:
            return df == 0 || dr == 0;
        case queen:
            return df == dr || df == 0 || dr == 0;
        case king:
            return df <= 2 && dr <= 1;  // two files: castling
        default:
            return true;
    }
}

// Could another piece of the mover's kind on a square that the hint names
// also go to `to` without leaving its king attacked? Then the word would be
// ambiguous to any reader that knows the rules, whatever ours makes of it.
// Never for a pawn: a push goes to an empty square that no capture reaches,
// and a capture from a given file can only come from the one rank behind.
bool another_piece_fits(const position& pos, int from, int to, char promotion, origin_hint hint) {
    const std::uint8_t cell = pos.board[static_cast<std::size_t>(from)];
    const auto kind         = static_cast<piece_kind>(kind_of(cell));
    if (kind == pawn)
        return false;
    const char piece = piece_letter(kind);
    for (int square = 0; square < 64; ++square) {
        if (square == from || pos.board[static_cast<std::size_t>(square)] != cell
            || !hint_names(hint, from, square) || !in_reach(kind, square, to))
            continue;
        target_list targets;
        generate_targets(pos, file_of(square), rank_of(square), targets);
        for (int i = 0; i < targets.count; ++i) {
            if (targets.entries[static_cast<std::size_t>(i)].square != to)
                continue;
            if (!leaves_king_attacked(pos, long_form(piece, square, to, promotion)))
                return true;
            break;
        }
    }
    return false;
}

}  // namespace

san_writer::san_writer() : scratch_(std::make_unique<game_record>()) {}

san_text san_writer::write(const position& pos, std::string_view move) {
    null_sink quiet;
    const char piece     = move[0];
    const int from       = square_index(move[1] - 'a' + 1, move[2] - '0');
    const int to         = square_index(move[3] - 'a' + 1, move[4] - '0');
    const char promotion = move.size() > 5 ? move[5] : ' ';
    const bool check     = gives_check(pos, move_text(move), quiet);

    san_text word;
    // Only castling moves a king two files; the board moves the rook as well.
    if (piece == 'K' && file_of(from) == 5
        && (file_of(to) - file_of(from) == 2 || file_of(from) - file_of(to) == 2)) {
        word = file_of(to) == 7 ? "O-O" : "O-O-O";
        if (check)
            word.push_back('+');
        return word;
    }

    const bool pawn_move = piece == 'P';
    const bool capture =
        pos.board[static_cast<std::size_t>(to)] != 0 || (pawn_move && file_of(from) != file_of(to));
    const move_text expected = long_form(piece, from, to, promotion);
    for (const origin_hint hint : hints_in_order) {
        if (pawn_move
            && (hint == origin_hint::rank || (hint == origin_hint::none && capture)
                || (hint == origin_hint::file && !capture)))
            continue;
        word.clear();
        if (!pawn_move)
            word.push_back(piece);
        const fixed_text<2> origin = square_text(file_of(from), rank_of(from));
        if (hint == origin_hint::file || hint == origin_hint::square)
            word.push_back(origin[0]);
        if (hint == origin_hint::rank || hint == origin_hint::square)
            word.push_back(origin[1]);
        if (capture)
            word.push_back('x');
        word.append(square_text(file_of(to), rank_of(to)).view());
        if (promotion != ' ') {
            word.push_back('=');
            word.push_back(promotion);
        }
        if (check)
            word.push_back('+');
        // The whole square is taken as given: the last form always fits.
        if (hint == origin_hint::square)
            break;
        if (another_piece_fits(pos, from, to, promotion, hint))
            continue;
        scratch_->omitted = false;
        if (parse_pgn_move(pos, word.view(), *scratch_, quiet) == expected.view()
            && !scratch_->omitted)
            break;
    }
    return word;
}

}  // namespace konvert
