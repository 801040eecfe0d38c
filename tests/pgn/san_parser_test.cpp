// SAN words resolved on the reader's board: the piece, the promotion, the
// origin from a hint, a search in visiting order, the look-ahead between
// candidates, and the illegal move.
#include "pgn/san_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "chess/make_move.h"
#include "chess/move_checks.h"
#include "chess/target_list.h"
#include "support/board_builder.h"
#include "support/random_games.h"

namespace konvert {
namespace {

// Checks how parse_pgn_move turns a SAN word and a position into a long-form move, in two ways.
// Hand-written rows set up a board, parse one word and compare the returned text, the omitted flag
// and the lines sent to the sink, and confirm that the board is unchanged. A second test plays
// random games and gives many spellings of the available moves both to the parser and to
// literal_parse, a plain restatement of the rules that works on texts. A change of rule therefore
// has to be made in the parser, in literal_parse and in the rows it touches.
struct san_case {
    std::string_view name;
    std::string_view pieces;  // empty: the initial position with `played` made on it
    std::string_view played;  // long forms, blank-separated
    bool white_to_move;
    std::string_view word;
    std::string_view expected;
    bool omitted;
    // The exact text the sink must have collected, line breaks included; empty means that nothing
    // may be printed.
    std::string_view lines;
};

// The knight d2 uncovers the rook d1 on the king d8; the knight g1 does not.
constexpr std::string_view discovering_knights = "WKa1 WRd1 WNd2 WNg1 BKd8";
// The knight b6 is pinned to its king by the rook b1.
constexpr std::string_view pinned_knight = "BKb8 BNb6 BNf6 WRb1 WKh1";
// Both rooks reach d1 and neither checks the king on h8 from there, so the check mark alone
// decides between the first and the last candidate.
constexpr std::string_view two_rooks     = "WKh1 WRa1 WRf1 BKh8";
// Both knights reach f3 and differ in file and in rank, so either kind of hint is enough to tell
// them apart.
constexpr std::string_view far_knights   = "WKa1 WNg1 WNe5 BKh8";
constexpr std::string_view pawn_on_e7    = "WKa1 WPe7 BRd8 BKh5";

const san_case san_cases[] = {
    {"pawn_step", "", "", true, "e4", "Pe2e4", false, ""},
    {"knight", "", "", true, "Nf3", "Ng1f3", false, ""},
    {"pawn_capture", "", "Pe2e4 Pd7d5", true, "exd5", "Pe4d5", false, ""},
    {"explicit_pawn_letter", "", "", true, "Pe4", "Pe2e4", false, ""},
    {"lower_case_piece_letter_is_a_pawn_move", "", "", true, "nf3", "Pf2f3", false, ""},
    {"black_to_move", "", "Pe2e4", false, "Nf6", "Ng8f6", false, ""},
    {"promotion_with_equals", pawn_on_e7, "", true, "e8=Q", "Pe7e8Q", false, ""},
    {"promotion_without_equals", pawn_on_e7, "", true, "e8Q", "Pe7e8Q", false, ""},
    {"capturing_underpromotion_with_marks", pawn_on_e7, "", true, "exd8=N+!", "Pe7d8N", false, ""},
    {"promotion_without_letter", pawn_on_e7, "", true, "e8", "Pe7e8", false, ""},
    {"check_mark_prefers_the_checking_knight", discovering_knights, "", true, "Nf3+", "Nd2f3",
     false, ""},
    {"no_check_mark_prefers_the_quiet_knight", discovering_knights, "", true, "Nf3", "Ng1f3", false,
     ""},
    {"mate_sign_is_no_check_mark", discovering_knights, "", true, "Nf3#", "Ng1f3", false, ""},
    {"file_hint_takes_the_first_candidate_without_pin_test", pinned_knight, "", false, "Nbd7",
     "Nb6d7", false, ""},
    {"no_hint_drops_the_pinned_knight", pinned_knight, "", false, "Nd7", "Nf6d7", false, ""},
    {"rank_hint", far_knights, "", true, "N1f3", "Ng1f3", false, ""},
    {"other_rank_hint", far_knights, "", true, "N5f3", "Ne5f3", false, ""},
    {"file_hint", far_knights, "", true, "Nef3", "Ne5f3", false, ""},
    {"upper_case_file_hint_matches_no_square", far_knights, "", true, "NGf3", "NGf3", true,
     "  Illegal Move!!\n"},
    {"two_rooks_without_check_mark_take_the_first", two_rooks, "", true, "Rd1", "Ra1d1", false, ""},
    {"two_rooks_with_check_mark_take_the_last", two_rooks, "", true, "Rd1+", "Rf1d1", false, ""},
    {"whole_origin_is_taken_without_search", "", "", true, "Ng1f3", "Ng1f3", false, ""},
    {"whole_origin_with_dash", "", "", true, "Ng1-f3", "Ng1f3", false, ""},
    {"whole_origin_with_capture", "", "", true, "Ng1xf3", "Ng1f3", false, ""},
    {"whole_origin_of_a_pawn", "", "", true, "e2e4", "Pe2e4", false, ""},
    {"whole_origin_not_checked", "", "", true, "Qh4xe1", "Qh4e1", false, ""},
    {"pawn_letter_with_origin_is_cut_to_two_characters", "", "", true, "Pe2e4", "PPee4", false, ""},
    {"short_castling_as_written", "", "", true, "O-O", "O-O", false, ""},
    {"long_castling_as_written", "", "", true, "O-O-O", "O-O-O", false, ""},
    {"castling_with_marks_as_written", "", "", true, "O-O-O+!", "O-O-O+!", false, ""},
    {"no_piece_reaches", "", "", true, "Nf4", "Nf4", true, "  Illegal Move!!\n"},
    {"piece_without_targets", "", "", true, "Ke2", "Ke2", true, "  Illegal Move!!\n"},
    {"hint_without_candidate", "", "", true, "Nbd2", "Nbd2", true, "  Illegal Move!!\n"},
    // "e.p." falls apart into words; "e" keeps no destination, and the empty
    // text occurs in every target list: the pawn a2 is the first candidate,
    // its text Pa2 does not convert (the look-ahead prints that), and it is
    // taken because it "gives no check", like the word.
    {"lone_file_letter", "", "", true, "e", "Pa2", false, "  move: 0.PA2 illegal!!\n"},
};

class san_moves : public testing::TestWithParam<san_case> {};

// Rows without pieces play their moves from the initial position first. Wrong preparation ends the
// test through ASSERT, before the parser is asked about a position the row did not mean.
TEST_P(san_moves, resolve_to_the_long_form) {
    const san_case& c = GetParam();
    position pos;
    if (c.pieces.empty()) {
        init_position(pos);
        null_sink quiet;
        std::string_view rest = c.played;
        while (!rest.empty()) {
            const std::size_t blank = rest.find(' ');
            make_san_move(pos, move_text(rest.substr(0, blank)), quiet);
            // The end of the text needs its own branch: npos + 1 wraps to 0, so substr would
            // return the same rest again and the loop would not end.
            rest = blank == std::string_view::npos ? "" : rest.substr(blank + 1);
        }
        ASSERT_FALSE(pos.illegal) << c.played;
        ASSERT_EQ(pos.white_to_move, c.white_to_move);
    } else {
        pos = board_from(c.pieces, c.white_to_move);
    }
    const position before = pos;
    game_record game;
    clear_game(game);
    collecting_sink sink;
    EXPECT_EQ(parse_pgn_move(pos, c.word, game, sink).view(), c.expected);
    EXPECT_EQ(game.omitted, c.omitted);
    EXPECT_EQ(sink.lines, c.lines);
    // Parsing must leave the position as it was, although the look-ahead tries candidate moves;
    // the copy taken above is the measure.
    EXPECT_EQ(describe(pos), describe(before));
}

// The row name becomes part of the test name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(parse_pgn_move, san_moves, testing::ValuesIn(san_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// parse_pgn_move as the text definition gives it: the word taken apart from
// its end with texts, the squares visited in order, the destination looked
// for in the text of list_targets, and the checks asked of the long forms.
struct literal_answer {
    std::string text;
    bool omitted = false;
    std::string lines;
};

// Text search: 1-based, an empty needle found at 1 of any non-empty text.
bool occurs(std::string_view text, std::string_view needle) {
    // The empty needle is handled apart because find would report it at 0 even in an empty text.
    // Here a piece with no targets stays out of the search even when the destination is empty.
    return needle.empty() ? !text.empty() : text.find(needle) != std::string_view::npos;
}

// Removes characters from the end until one from keep is last; a text without such a character
// becomes empty.
void strip_end(std::string& work, std::string_view keep) {
    while (!work.empty() && keep.find(work.back()) == std::string_view::npos)
        work.pop_back();
}

// Takes the word apart from its end: marks, promotion, destination, separator, hint. Then it
// either accepts a full origin or searches the board for one. The order matters, since each step
// relies on the previous one having left its own part at the end of work.
literal_answer literal_parse(const position& pos, const std::string& word) {
    literal_answer answer;
    // A plus sign counts wherever it stands in the word, and it is looked for before the marks are
    // stripped; "#" does not count.
    const bool check_mark = word.find('+') != std::string::npos;
    if (word.find("O-O") != std::string::npos) {
        answer.text = word.substr(0, 10);
        return answer;
    }
    std::string work = word.substr(0, 255);
    char piece       = 'P';
    // Other first letters stay in work and the piece remains a pawn. So "nf3" keeps "n" as a file
    // hint that is later dropped or used like any other text.
    if (!work.empty() && std::string_view("QRBNK").find(work[0]) != std::string_view::npos) {
        piece = work[0];
        work.erase(0, 1);
    }
    constexpr std::string_view square_chars = "12345678abcdefghABCDEFGH";
    // Lower-case letters are not kept here, so "exd8=N+!" shrinks to "exd8=N", while a lone "e"
    // shrinks to nothing and leaves an empty destination.
    strip_end(work, "12345678QRBN");
    std::string promotion;
    if (!work.empty() && std::string_view("QRBN").find(work.back()) != std::string_view::npos) {
        promotion = work.substr(work.size() - 1);
        work.pop_back();
        // Drops the equals sign: "e8=Q" has become "e8=" by now and must end in "e8" before the
        // destination is cut off.
        strip_end(work, square_chars);
    }
    // Limits the cut to what is left, so that the subtraction below cannot wrap for words of one
    // or no character.
    const std::size_t cut         = std::min<std::size_t>(2, work.size());
    const std::string destination = work.substr(work.size() - cut);
    work.resize(work.size() - cut);
    // Removes a capture sign or dash between origin and destination: "g1xf3" has left "g1x", which
    // becomes "g1".
    strip_end(work, square_chars);
    // Takes the first two characters, not the last. "Pe2e4" leaves "Pe2" here, the hint becomes
    // "Pe", and with the pawn letter in front the answer is "PPee4".
    const std::string hint = work.substr(0, 2);
    const auto result      = [&](const std::string& origin) {
        return (std::string(1, piece) + origin + destination + promotion).substr(0, 10);
    };
    // A hint of two characters is taken as the origin without a look at the board, so "Qh4xe1" is
    // accepted in the initial position.
    if (hint.size() == 2) {
        answer.text = result(hint);
        return answer;
    }
    const char side = pos.white_to_move ? 'W' : 'B';
    std::string taken, fallback;
    collecting_sink sink;
    // The visiting order is part of the rule: a1 to a8, then b1 to b8, and so on. It decides which
    // candidate is first and which is last.
    for (int file = 1; file <= 8 && taken.empty(); ++file) {
        for (int rank = 1; rank <= 8 && taken.empty(); ++rank) {
            const std::string square(square_text(file, rank).view());
            if (cell_colour(pos, file, rank) != side || cell_piece(pos, file, rank) != piece
                || !occurs(square, hint))
                continue;
            // The first four characters of the list are left out of the search, so that they
            // cannot match the destination. The size test also keeps substr from throwing on a
            // shorter list.
            const std::string list(list_targets(pos, square).view());
            if (!occurs(list.size() > 4 ? list.substr(4) : "", destination))
                continue;
            // With a hint the first match wins before the king and check tests, which is why
            // "Nbd7" takes the pinned knight b6.
            if (!hint.empty()) {
                taken = square;
                break;
            }
            const move_text candidate(result(square));
            if (leaves_king_attacked(pos, candidate))
                continue;
            // Agreement with the check mark ends the search. Otherwise the square is kept as
            // fallback and overwritten by later ones: for "Rd1+" a1 is noted, then f1, and f1 is
            // the answer.
            if (gives_check(pos, candidate, sink) == check_mark)
                taken = square;
            else
                fallback = square;
        }
    }
    const std::string origin = taken.empty() ? fallback : taken;
    answer.lines             = sink.lines;
    if (origin.empty()) {
        answer.lines += "  Illegal Move!!\n";
        answer.omitted = true;
        // The failed move is rebuilt from its parts, so capture signs and marks are gone from the
        // answer: "Nxf4" would come back as "Nf4".
        answer.text    = result(hint);
        return answer;
    }
    answer.text = result(origin);
    return answer;
}

// The SAN words a player might write for a move given in long form, with
// hints, capture signs, promotion forms and marks, and some that no player
// would write.
std::vector<std::string> words_for(const position& pos, const move_text& long_form,
                                   std::mt19937& rng) {
    const std::string text(long_form.view());
    // The spelling with zeros does not contain "O-O", so literal_parse sends it down the ordinary
    // path instead of the castling one.
    if (text.rfind("O-O", 0) == 0)
        return {text, text + "+", "0-0"};
    const std::string origin      = text.substr(1, 2);
    const std::string destination = text.substr(3, 2);
    const std::string promotion   = text.size() > 5 ? text.substr(5) : "";
    // Looks at the destination square alone, so an en passant capture, whose destination is empty,
    // counts as no capture here.
    const bool capture =
        pos.board[square_index(destination[0] - 'a' + 1, destination[1] - '0')] != 0;
    const std::string piece   = text[0] == 'P' ? "" : text.substr(0, 1);
    const std::string x       = capture || rng() % 8 == 0 ? "x" : "";
    const std::string hints[] = {"", origin.substr(0, 1), origin.substr(1, 1), origin};
    const std::string marks[] = {"", "+", "#", "!", "?!", "+!"};
    std::vector<std::string> words;
    for (const std::string& hint : hints) {
        // A pawn capture without a hint gets its file in front, as in "exd5"; the other words use
        // the hint as it is.
        std::string word =
            piece + (text[0] == 'P' && capture && hint.empty() ? origin.substr(0, 1) : hint);
        word += x + destination;
        if (!promotion.empty())
            word += rng() % 2 == 0 ? "=" + promotion : promotion;
        words.push_back(word + marks[rng() % std::size(marks)]);
    }
    words.push_back("P" + destination);
    words.push_back(piece + destination + "+");
    words.push_back(piece + "x" + destination + "Q");
    std::string upper = words.front();
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    words.push_back(upper);
    static constexpr std::string_view alphabet = "PNBRQKOo0-+x=abcdefghi012345678ABH:#";
    // Zero to eight characters, so the empty word is tried as well.
    std::string junk(rng() % 9, ' ');
    for (char& c : junk)
        c = alphabet[rng() % alphabet.size()];
    words.push_back(junk);
    return words;
}

// The seed is fixed and the same generator drives games, choices of moves and spellings, so an
// added or removed draw changes the cases that follow it.
TEST(parse_pgn_move_cross_check, equals_the_text_definition_over_random_games) {
    constexpr unsigned seed = 20261223;
    std::mt19937 rng(seed);
    for (int g = 0; g < 12; ++g) {
        game_record played;
        random_moves(rng, played, 160);
        position pos;
        init_position(pos);
        null_sink quiet;
        long_forms choices;
        for (int i = 1; i <= played.half_moves; ++i) {
            all_long_forms(pos, choices, rng);
            for (int m = 0; m < choices.count; ++m) {
                if (rng() % 4 != 0)
                    continue;  // a quarter of the moves of each position
                for (const std::string& word : words_for(pos, choices.moves[m], rng)) {
                    const literal_answer want = literal_parse(pos, word);
                    // A fresh record and sink for each word keep the flag and the lines of one
                    // word out of the next comparison.
                    game_record game;
                    clear_game(game);
                    collecting_sink sink;
                    const move_text got = parse_pgn_move(pos, word, game, sink);
                    if (got.view() != want.text || game.omitted != want.omitted
                        || sink.lines != want.lines) {
                        ADD_FAILURE()
                            << "word \"" << word << "\" gives \"" << got.view() << "\" (omitted "
                            << game.omitted << ", lines \"" << sink.lines << "\"), literal \""
                            << want.text << "\" (omitted " << want.omitted << ", lines \""
                            << want.lines << "\")\n  seed " << seed << ", game " << g
                            << ", half-move " << i << ", " << describe(pos);
                        // ADD_FAILURE does not stop the test, so the return limits the output to
                        // the first difference.
                        return;
                    }
                }
            }
            // Played after the words have been checked, so pos is the position before half-move i;
            // moves are counted from 1.
            make_san_move(pos, played.moves[i], quiet);
        }
    }
}

}  // namespace
}  // namespace konvert
