// SAN words resolved on the reader's board: the piece, the promotion, the
// origin from a hint, a search in visiting order, the look-ahead between
// candidates, and the illegal move.
#include "pgn/san_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "chess/make_move.h"
#include "support/board_builder.h"

namespace konvert {
namespace {

struct san_case {
    std::string_view name;
    std::string_view pieces;  // empty: the initial position with `played` made on it
    std::string_view played;  // long forms, blank-separated
    bool white_to_move;
    std::string_view word;
    std::string_view expected;
    bool omitted;
    std::string_view lines;
};

// The knight d2 uncovers the rook d1 on the king d8; the knight g1 does not.
constexpr std::string_view discovering_knights = "WKa1 WRd1 WNd2 WNg1 BKd8";
// The knight b6 is pinned to its king by the rook b1.
constexpr std::string_view pinned_knight = "BKb8 BNb6 BNf6 WRb1 WKh1";
constexpr std::string_view two_rooks     = "WKh1 WRa1 WRf1 BKh8";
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
    EXPECT_EQ(describe(pos), describe(before));
}

INSTANTIATE_TEST_SUITE_P(parse_pgn_move, san_moves, testing::ValuesIn(san_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace konvert
