// Reading the FEN and the moves of a query, and following a replay to find
// them.
#include "dump/position_search.h"

#include <memory>

#include "base/text_rules.h"
#include "chess/make_move.h"
#include "chess/position.h"
#include "chess/target_list.h"
#include "chess/types.h"
#include "pgn/game_record.h"
#include "pgn/san_parser.h"

namespace konvert {

namespace {

// Squares are numbered file by file from a1, so the squares of one rank lie eight bits apart: rank
// 2 is bits 1, 9, 17 and so on up to 57. The rank must be from 1 to 8.
constexpr std::uint64_t rank_bits(int rank) {
    return std::uint64_t{0x0101010101010101u} << (rank - 1);
}

// The reason follows "--fen" in the message, so each reason starts with a verb: "has more than 8
// ranks" gives "--fen has more than 8 ranks: " and then the whole FEN.
std::string fen_error(std::string_view reason, std::string_view fen) {
    return "--fen " + std::string(reason) + ": " + std::string(fen);
}

// The blank-separated fields of a text.
template <std::size_t N>
int split_fields(std::string_view text, std::array<std::string_view, N>& fields) {
    // The fields are views into the text, not copies, so the text must outlive them. Entries past
    // the returned count stay as the caller left them.
    int n         = 0;
    std::size_t p = 0;
    while (p < text.size()) {
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
            ++p;
        if (p == text.size())
            break;
        std::size_t end = p;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t')
            ++end;
        // The word is not stored; a result of N + 1 means "too many", however many follow. Callers
        // must compare the result with N before they use it as a bound on the array.
        if (n == static_cast<int>(N))
            return n + 1;  // more fields than N
        fields[static_cast<std::size_t>(n++)] = text.substr(p, end - p);
        p                                     = end;
    }
    return n;
}

bool all_digits(std::string_view text) {
    return decimal_number(text, 6).has_value();
}

// Sets out the pieces of a FEN's board field (its piece placement) on `target`.
bool parse_placement(std::string_view board, target_board& target, std::string& reason) {
    // The board field starts at a8 and runs along each rank, then down. The file is that of the
    // next square to fill, so a full rank leaves it at 9.
    int rank = 8, file = 1;
    for (const char c : board) {
        if (c == '/') {
            // A slash must come right after a full rank. With "ppp/" the file stands at 4 here and
            // the message tells of 3 squares.
            if (file != 9) {
                reason = "has a rank of " + std::to_string(file - 1) + " squares, not 8";
                return false;
            }
            if (--rank < 1) {
                reason = "has more than 8 ranks";
                return false;
            }
            file = 1;
            continue;
        }
        if (c >= '1' && c <= '8') {
            // In "4P3" the file goes from 1 to 5, to 6 for the pawn, and to 9 for the last three
            // squares.
            file += c - '0';  // so many empty squares
        } else {
            const bool black      = c >= 'a' && c <= 'z';
            const piece_kind kind = kind_from_letter(upper_ascii(c));
            if (kind == no_piece) {
                reason = std::string("has '") + c + "', which is neither a piece nor a number";
                return false;
            }
            // A ninth piece on a rank has no square, so it is not set down; the file still moves
            // on to 10, and the test below refuses the rank.
            if (file <= 8) {
                const int square = square_index(file, rank);
                const auto cell  = make_cell(kind, black);
                target.of_cell[cell] |= square_bit(square);
                ++target.count[cell];
                target.occupied |= square_bit(square);
            }
            ++file;
        }
        // Tested after each character, so that "88" is refused as soon as the file reaches 17 and
        // no piece is placed from there.
        if (file > 9) {
            reason = "has a rank of more than 8 squares";
            return false;
        }
    }
    // The last rank has no slash after it, so its length is tested here. A text that ends on rank
    // 3 has given 9 - 3 = 6 ranks.
    if (rank != 1 || file != 9) {
        reason = rank != 1 ? "has " + std::to_string(9 - rank) + " ranks, not 8"
                           : "has a rank of " + std::to_string(file - 1) + " squares, not 8";
        return false;
    }
    return true;
}

// Whether each side's pieces are such as a game can reach: one king, at most
// 16 pieces and 8 pawns, no pawn on the first or last rank.
bool check_sides(const target_board& target, std::string& reason) {
    for (const bool black : {false, true}) {
        const std::string side = black ? "Black" : "White";
        if (target.count[make_cell(king, black)] != 1) {
            reason =
                "gives " + side
                + (target.count[make_cell(king, black)] == 0 ? " no king" : " more than one king");
            return false;
        }
        int pieces = 0;
        // The sum counts on the piece kinds being numbered in one run from pawn to king.
        for (int kind = pawn; kind <= king; ++kind)
            pieces += target.count[make_cell(static_cast<piece_kind>(kind), black)];
        if (pieces > 16) {
            reason = "gives " + side + " more than 16 pieces";
            return false;
        }
        if (target.count[make_cell(pawn, black)] > 8) {
            reason = "gives " + side + " more than 8 pawns";
            return false;
        }
        if ((target.of_cell[make_cell(pawn, black)] & (rank_bits(1) | rank_bits(8))) != 0) {
            reason = "has a pawn on the first or last rank";
            return false;
        }
    }
    return true;
}

// The sides are checked on a complete board only: when the placement fails, its reason stands and
// the counts are not looked at.
bool parse_board(std::string_view board, target_board& target, std::string& reason) {
    return parse_placement(board, target, reason) && check_sides(target, reason);
}

bool parse_castling(std::string_view text) {
    if (text == "-")
        return true;
    std::string_view order = "KQkq";
    for (const char c : text) {
        const std::size_t p = order.find(c);
        if (p == std::string_view::npos)
            return false;
        // "Kq" passes: K leaves "Qkq", and q is found in that. "QK" fails, since Q leaves "kq",
        // where there is no K.
        order = order.substr(p + 1);  // each letter once, in this order
    }
    return !text.empty();
}

// The square is not weighed against the side to move or the pawns on the board; its form alone is
// checked.
bool parse_en_passant(std::string_view text) {
    return text == "-"
           || (text.size() == 2 && is_file_letter(text[0]) && (text[1] == '3' || text[1] == '6'));
}

// "12." and "12..." are move numbers; "12.e4" is the move after one.
std::string_view without_move_number(std::string_view word) {
    std::size_t p = 0;
    while (p < word.size() && word[p] >= '0' && word[p] <= '9')
        ++p;
    // Digits with no dot after them are part of the word, which keeps castling written "0-0"
    // whole.
    if (p == 0 || p == word.size() || word[p] != '.')
        return word;
    while (p < word.size() && word[p] == '.')
        ++p;
    // Empty for a number alone, such as "12."; parse_moves skips such a word without counting a
    // half-move.
    return word.substr(p);
}

// This test comes before the SAN reading, and it also guarantees that both squares are on the
// board, so parse_query_move can look up the origin at once.
bool coordinate_word(std::string_view w) {
    if (w.size() != 4 && w.size() != 5)
        return false;
    if (!is_file_letter(w[0]) || !is_rank_digit(w[1]) || !is_file_letter(w[2])
        || !is_rank_digit(w[3]))
        return false;
    return w.size() == 4 || std::string_view("qrbnQRBN").find(w[4]) != std::string_view::npos;
}

// The move a word names on `pos`, as a target of the moving piece.
bool parse_query_move(const position& pos, std::string_view word, game_record& scratch,
                      board_move& move) {
    if (coordinate_word(word)) {
        const int from          = square_of(word[0], word[1]);
        const int to            = square_of(word[2], word[3]);
        char promotion          = word.size() == 5 ? upper_ascii(word[4]) : ' ';
        const std::uint8_t cell = pos.board[static_cast<std::size_t>(from)];
        // A pawn's move to the last rank without a letter is to a queen, as
        // in SAN.
        if (promotion == ' ' && kind_of(cell) == pawn && end_rank(rank_of(to)))
            promotion = 'Q';
        move = {from, to, promotion};
    } else {
        // The move words of a game are read with every "0" as "O" (castling
        // written with zeros).
        move_text san(word);
        for (std::size_t i = 0; i < san.size(); ++i)
            if (san[i] == '0')
                san[i] = 'O';
        null_sink sink;
        // The reader tells of a word it cannot resolve through this flag. The record is shared by
        // all words of the query, so the flag is cleared before each call.
        scratch.omitted           = false;
        const move_text long_form = parse_pgn_move(pos, san.view(), scratch, sink);
        if (scratch.omitted)
            return false;
        // The position passed in stays as it is; parse_moves makes the move on its own board once
        // the word is accepted.
        position copy = pos;
        if (!read_to_make(copy, long_form, sink, move))
            return false;
    }
    // Checked before the origin is used as an index into the board.
    if (move.from < 0 || move.from > 63 || move.to < 0 || move.to > 63)
        return false;
    const std::uint8_t cell = pos.board[static_cast<std::size_t>(move.from)];
    if (!of_side_to_move(pos, cell))
        return false;
    // before_move compares promotions exactly, so a letter that means nothing is dropped: "g1f3q"
    // becomes the same move as "g1f3".
    if (kind_of(cell) != pawn || !end_rank(rank_of(move.to)))
        move.promotion = ' ';
    int count = 0;
    // Having a place among the targets of the piece is what accepts the move, in both notations;
    // the count is not needed here.
    return target_place(pos, move.from, move.to, move.promotion, count) >= 0;
}

// The fields of a FEN after the board: the side to move (kept in `target`),
// and the castling rights, the en passant square and the move counters,
// which are checked and not kept.
bool parse_other_fields(const std::array<std::string_view, 6>& fields, int n, target_board& target,
                        std::string& reason) {
    // Each field may be absent. A board alone leaves the side at -1, which stands_on_target takes
    // as either side to move.
    if (n >= 2) {
        if (fields[1] != "w" && fields[1] != "b") {
            reason = "gives the side to move as " + std::string(fields[1]) + ", not w or b";
            return false;
        }
        target.side = fields[1] == "w" ? 0 : 1;
    }
    if (n >= 3 && !parse_castling(fields[2])) {
        reason = "has castling rights " + std::string(fields[2]) + ", not - or KQkq";
        return false;
    }
    if (n >= 4 && !parse_en_passant(fields[3])) {
        reason = "has the en passant square " + std::string(fields[3])
                 + ", not - or a square of the third or sixth rank";
        return false;
    }
    // Fields 4 and 5 are the two counters; with four fields or fewer the loop does nothing, and
    // one counter without the other is accepted.
    for (int i = 4; i < n; ++i)
        if (!all_digits(fields[static_cast<std::size_t>(i)])) {
            reason = "has the move counter " + std::string(fields[static_cast<std::size_t>(i)])
                     + ", not a whole number";
            return false;
        }
    return true;
}

// Whether the target is the initial position, White to move (or the side
// not given).
bool is_initial(const target_board& target) {
    position start;
    init_position(start);
    const board_sets& initial = start.sets;
    // A side of -1 passes as well as 0: the initial position has White to move, so it meets a
    // query that names no side.
    if (target.side == 1 || initial.occupied() != target.occupied)
        return false;
    for (int cell = 1; cell < 16; ++cell)
        if (initial.of_cell[static_cast<std::size_t>(cell)]
            != target.of_cell[static_cast<std::size_t>(cell)])
            return false;
    return true;
}

}  // namespace

bool parse_fen(std::string_view fen, position_query& query, std::string& error) {
    std::array<std::string_view, 6> fields;
    const int n = split_fields(fen, fields);
    if (n == 0) {
        error = "--fen takes a position in FEN, not an empty text";
        return false;
    }
    if (n > 6) {
        error = fen_error("has more than six fields", fen);
        return false;
    }
    // The target is built apart and copied to the query after all checks, so a FEN that fails
    // leaves the query untouched.
    target_board target;
    std::string reason;
    if (!parse_board(fields[0], target, reason)) {
        error = fen_error(reason, fen);
        return false;
    }
    if (!parse_other_fields(fields, n, target, reason)) {
        error = fen_error(reason, fen);
        return false;
    }
    // Worked out once for the query, because the observer is called after moves and would miss the
    // position at ply 0; start() reads this flag instead.
    query.target_is_initial = is_initial(target);
    query.target            = target;
    query.fen_given         = true;
    return true;
}

bool parse_moves(std::string_view text, position_query& query, std::string& error) {
    // There is room for move numbers that stand as words of their own: 255 half-moves with one
    // number to each pair make 255 + 128 = 383 words.
    std::array<std::string_view, 400> words;
    const int n = split_fields(text, words);
    if (n > static_cast<int>(words.size())) {
        error = "--moves takes at most 255 moves";
        return false;
    }
    const auto scratch = std::make_unique<game_record>();
    clear_game(*scratch);
    position pos;
    init_position(pos);
    int count = 0;
    for (int w = 0; w < n; ++w) {
        const std::string_view word = without_move_number(words[static_cast<std::size_t>(w)]);
        if (word.empty())
            continue;  // a move number alone
        // The entries run from 1 to 255, the last index of the array of 256; entry 0 is not used.
        if (count == 255) {
            error = "--moves takes at most 255 moves";
            return false;
        }
        board_move move{};
        // The length is tested first, so a longer word never reaches the move reader.
        if (word.size() > 10 || !parse_query_move(pos, word, *scratch, move)) {
            error = "--moves: " + std::string(word) + " (half-move " + std::to_string(count + 1)
                    + ") does not play from the position before it";
            return false;
        }
        // Counting from 1 makes the index equal to the half-move number that before_move is given.
        query.moves[static_cast<std::size_t>(++count)] = move;
        // The next word is read on the board after this move, so the order of the words matters,
        // and a word that does not play ends the parse.
        make_move(pos, move);
    }
    // Reached with an empty text or with move numbers alone, such as "1. 2.".
    if (count == 0) {
        error = "--moves takes at least one move: " + std::string(text);
        return false;
    }
    query.move_count = count;
    return true;
}

// One object serves many games, so everything the last game left behind is reset here; without
// this call an earlier match or mismatch would carry over.
bool position_search::start() {
    moves_agree_ = true;
    matched_     = false;
    match_ply_   = -1;
    // With the initial position as target, the FEN counts as met at ply 0. If moves are asked too,
    // the replay still has to confirm them, and the match is then reported at ply 0.
    fen_ply_     = query_.fen_given && query_.target_is_initial ? 0 : -1;
    if (query_.move_count == 0 && fen_ply_ == 0) {
        matched_   = true;
        match_ply_ = 0;
    }
    return matched_;
}

// The move is at hand here but not in after_move, so a mismatch is noted now and ends the replay
// in the call after the move. Moves beyond those asked are not compared.
void position_search::before_move(const position&, const board_sets&, const board_move& move,
                                  int i) {
    if (i <= query_.move_count) {
        const board_move& expected = query_.moves[static_cast<std::size_t>(i)];
        if (move.from != expected.from || move.to != expected.to
            || move.promotion != expected.promotion)
            moves_agree_ = false;
    }
}

bool position_search::stands_on_target(const position& pos, const board_sets& sets) const {
    const target_board& t = query_.target;
    // One comparison of occupied squares refuses most positions before the cells are gone through
    // one by one.
    if (sets.occupied() != t.occupied)
        return false;
    if (t.side >= 0 && pos.white_to_move != (t.side == 0))
        return false;
    for (std::size_t cell = 1; cell < 15; ++cell)
        if (sets.of_cell[cell] != t.of_cell[cell])
            return false;
    return true;
}

// A game never gets a pawn back, nor a pawn onto its first square once it
// has left it, and a piece that was not there comes only from a pawn's
// promotion: a position that needs more than that is out of reach for good.
bool position_search::target_out_of_reach(const board_sets& sets) const {
    const target_board& t = query_.target;
    for (const bool black : {false, true}) {
        const std::uint8_t p  = make_cell(pawn, black);
        // The pawns the game can still lose or promote on the way to the target. The counts are
        // widened to int, so the difference can go below zero: 4 pawns left where the target has 5
        // gives -1, out of reach.
        const int spare_pawns = sets.count[p] - t.count[p];
        if (spare_pawns < 0)
            return true;
        // The target's pawns that stand on their own starting rank, 7 for Black and 2 for White.
        // Each must still be there, since a pawn cannot come back to it.
        const std::uint64_t home = t.of_cell[p] & rank_bits(black ? 7 : 2);
        if ((sets.of_cell[p] & home) != home)
            return true;
        // Shortages add up over the kinds, and a surplus of one kind does not make up for another.
        // A target with two queens and 5 pawns, against a game with one queen and 5 pawns, is
        // short by 1 with no pawn to spare: out of reach.
        int missing = 0;
        for (const piece_kind kind : {knight, bishop, rook, queen}) {
            const std::uint8_t c = make_cell(kind, black);
            const int short_by   = t.count[c] - sets.count[c];
            missing += short_by > 0 ? short_by : 0;
        }
        if (missing > spare_pawns)
            return true;
    }
    return false;
}

// A false return ends the replay, whether the game has matched or can no longer match; matched()
// tells which.
bool position_search::after_move(const position& pos, const board_sets& sets, int i) {
    if (!moves_agree_)
        return false;
    // Once the position has been found its first ply is kept, and neither the board nor its reach
    // is looked at again.
    if (query_.fen_given && fen_ply_ < 0) {
        if (stands_on_target(pos, sets))
            fen_ply_ = i;
        else if (target_out_of_reach(sets))
            return false;
    }
    // Both criteria must be met, in whichever order. With six moves asked and the FEN reached at
    // ply 3, the replay goes on to ply 6 and reports 3; with two moves asked and the FEN reached
    // at ply 10, it ends at 10.
    if (i >= query_.move_count && (!query_.fen_given || fen_ply_ >= 0)) {
        matched_   = true;
        match_ply_ = query_.fen_given ? fen_ply_ : query_.move_count;
        return false;
    }
    return true;
}

}  // namespace konvert
