// The one-move look-ahead: does a move leave the mover's king attacked (by
// pieces other than pawns), does it attack the other king (pawns included)?
#include "chess/move_checks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "chess/make_move.h"
#include "support/board_builder.h"

namespace konvert {
namespace {

// Asks the two one-move check questions about a table of small boards and about two scenes written
// out by hand. Each table row becomes one test: its board is built, both questions are asked about
// its move, and then the console text and the bytes of the position are compared. After that the
// move is really made on a copy, and the side then to move is asked whether it stands in check,
// which must match what was foretold.
template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& param_info) {
    return std::string(param_info.param.name);
}

struct check_case {
    std::string_view name;
    std::string_view pieces;
    bool white_to_move;
    std::string_view last_move;
    std::string_view move;
    bool leaves;  // leaves_king_attacked
    bool gives;   // gives_check
    // Left out by the rows that expect silence; a row names it only when its move is refused with
    // a message.
    std::string_view console = "";
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// check_case.
void PrintTo(const check_case& c, std::ostream* os) {
    *os << c.name;
}

// Many rows come in pairs that differ in one point. In en_passant_opens_the_rank the capture b5xc6
// empties both b5 and c5, so the rook on h5 reaches the king on a5; with the step to b6 the pawn
// on c5 still blocks it.
const check_case check_cases[] = {
    {"initial_pawn_move", start_pieces, true, "", "Pe2e4", false, false},
    {"pinned_knight", "WKe1 WNe2 BRe8 BKh8", true, "", "Ne2c3", true, false},
    {"king_steps_out_of_the_file", "WKe1 WNe2 BRe8 BKh8", true, "", "Ke1d1", false, false},
    {"a_pawn_alone_never_leaves_the_king_attacked", "WKe1 BPd2 WPa2 BKh8", true, "", "Pa2a3", false,
     false},
    {"bishop_along_the_open_diagonal", "WKe1 BBa5 WPa2 BKh8", true, "", "Pa2a3", true, false},
    {"knight_attack", "WKe1 BNf3 WPa2 BKh8", true, "", "Pa2a3", true, false},
    {"kings_side_by_side_attack_each_other", "WKe1 BKe2 WNb1", true, "", "Nb1c3", true, true},
    {"pawn_step_gives_check", "WPd6 BKe8 WKa1", true, "", "Pd6d7", false, true},
    {"pawn_on_the_a_file_gives_check", "WPa6 BKb8 WKh1", true, "", "Pa6a7", false, true},
    {"pawn_on_the_h_file_attacks_nothing_across_the_edge", "WPh6 BKa8 WKh1", true, "", "Ph6h7",
     false, false},
    {"black_pawn_attacks_downward", "BPe4 WKd2 BKh8", false, "", "Pe4e3", false, true},
    {"black_queen_from_a_distance", "BKe8 BQd8 WKh4", false, "", "Qd8g5", false, true},
    {"discovered_check", "WKa1 WBb2 WNd4 BKh8", true, "", "Nd4f5", false, true},
    {"castling_rook_gives_check", "WKe1 WRh1 BKf8", true, "", "O-O", false, true},
    {"castling_as_the_king_move", "WKe1 WRh1 BKf8", true, "", "Ke1g1", false, true},
    {"promotion_to_a_queen_by_default_gives_check", "WPe7 BKa8 WKh1", true, "", "Pe7e8", false,
     true},
    {"promotion_to_a_knight_gives_none", "WPe7 BKa8 WKh1", true, "", "Pe7e8N", false, false},
    {"en_passant_opens_the_rank", "WKa5 WPb5 BPc5 BRh5 BKh8", true, "Pc7c5", "Pb5c6", true, false},
    {"pawn_step_keeps_the_rank_closed", "WKa5 WPb5 BPc5 BRh5 BKh8", true, "Pc7c5", "Pb5b6", false,
     false},
    {"no_king_of_the_mover", "WQd1 BRa1 BKh8", true, "", "Qd1d2", false, false},
    {"no_king_of_the_other_side", "WKe1 WQd1 BRd8", true, "", "Qd1d7", false, false},
    // Kings are looked for in the order a1, b1, ..., h1, a2, ...: of two
    // kings on h1 and a2 only the one on a2 counts, of a1 and h2 only h2.
    {"the_king_found_last_counts", "WKh1 WKa2 WNc3 BRa8 BKh8", true, "", "Nc3d5", true, false},
    {"the_king_found_last_counts_on_a_later_file", "WKa1 WKh2 WNc3 BRh8 BKa8", true, "", "Nc3d5",
     true, false},
    {"the_king_found_first_does_not_count", "WKh1 WKa2 WNc3 BRh8 BKa8", true, "", "Nc3d5", false,
     false},
    {"refused_move", start_pieces, true, "", "Pe4e5", false, false, "  move: 0.PE4E5 illegal!!\n"},
};

// Adds no state; it only ties the suite to its row type.
class move_checks_table : public testing::TestWithParam<check_case> {};

TEST_P(move_checks_table, answers_and_the_position_is_unchanged) {
    const check_case& c  = GetParam();
    const position pos   = board_from(c.pieces, c.white_to_move, c.last_move);
    // Taken before the first question, as the reference for the byte comparison below.
    const position saved = pos;
    collecting_sink sink;
    EXPECT_EQ(leaves_king_attacked(pos, move_text(c.move)), c.leaves);
    EXPECT_EQ(gives_check(pos, move_text(c.move), sink), c.gives);
    // Only gives_check is handed the sink, so a refused move is expected to be reported once.
    EXPECT_EQ(sink.lines, c.console);
    EXPECT_EQ(std::memcmp(&pos, &saved, sizeof pos), 0);
    // The board after the move tells the same check, asked as it stands.
    move_text text(c.move);
    // A move that cannot be read is not played, so the second opinion is skipped for it.
    board_move read{};
    if (read_san_move(pos, text, read)) {
        position after = pos;
        make_move(after, read);
        // The turn has passed to the other side, so its being in check is the same fact as the
        // move giving check.
        EXPECT_EQ(side_to_move_in_check(after), c.gives);
    }
}

INSTANTIATE_TEST_SUITE_P(move_checks, move_checks_table, testing::ValuesIn(check_cases),
                         case_name<check_case>);

// After these moves f7 touches the king on e8, and e5 looks up the open e-file at it; from g5 no
// line of the queen reaches e8.
TEST(gives_check, queen_takes_f7_after_a_played_opening) {
    position pos;
    init_position(pos);
    collecting_sink sink;
    for (const char* move : {"Pe2e4", "Pe7e5", "Bf1c4", "Nb8c6", "Qd1h5", "Ng8f6"})
        make_san_move(pos, move_text(move), sink);
    // Stops here if a move was refused, since under the latch the questions below would answer
    // false whatever the board.
    ASSERT_FALSE(pos.illegal) << sink.lines;
    EXPECT_TRUE(gives_check(pos, move_text("Qh5f7"), sink));
    EXPECT_TRUE(gives_check(pos, move_text("Qh5e5"), sink));
    EXPECT_FALSE(gives_check(pos, move_text("Qh5g5"), sink));
    EXPECT_FALSE(leaves_king_attacked(pos, move_text("Qh5f7")));
    EXPECT_EQ(sink.lines, "");
}

// With the latch clear and White to move both answers would be true: the rook on e8 attacks e1,
// and a rook on f1 attacks f8. False can therefore only come from the latch.
TEST(move_checks, the_latch_answers_false_without_a_message) {
    position pos = board_from("WKe1 WRh1 BKf8 BRe8");
    pos.illegal  = true;
    collecting_sink sink;
    EXPECT_FALSE(leaves_king_attacked(pos, move_text("Rh1h2")));
    EXPECT_FALSE(gives_check(pos, move_text("Rh1f1"), sink));
    EXPECT_EQ(sink.lines, "");
}

}  // namespace
}  // namespace konvert
