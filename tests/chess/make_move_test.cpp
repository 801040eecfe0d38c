// Long-form texts to coordinate moves, making moves on the board, the
// refusal message and the latch, and the 400-entry cycle of the move list.
#include "chess/make_move.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/board_builder.h"

namespace konvert {
namespace {

// Sets up positions from short piece texts, runs the conversion and move functions on them and
// compares texts, board, side, count and console lines. Two tables feed parameterised suites, one
// for san_to_coord and one for make_coord_move, and each row's name becomes part of its test's
// name. The single tests after them cover what one call cannot show: the latch that outlasts a
// refusal, conversion and move played together, and the move list starting again from its first
// entries. Console output is collected in a sink so that a missing or extra line fails the test.
template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& param_info) {
    // GoogleTest wants names that are unique within a suite and made of letters, digits and
    // underscores, so the row names have to keep to that.
    return std::string(param_info.param.name);
}

// The pieces are written as colour, piece letter and square, separated by blanks, as in "WKe1
// BKe8". The count comes last and has a default, so a row names it only when the message number
// matters.
struct coord_case {
    std::string_view name;
    std::string_view pieces;
    bool white_to_move;
    std::string_view text;
    std::string_view expected;  // empty when refused
    std::string_view console;   // the lines written, each with its line end
    std::uint16_t move_count = 0;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the row's name on a
// failure instead of the bytes of the struct.
void PrintTo(const coord_case& c, std::ostream* os) {
    *os << c.name;
}

// Accepted rows give the coordinate text and an empty console; refused rows give an empty text and
// the exact line, with the move in upper case. The piece letter is taken from the board, so
// "Qe2e4" expects "Pe2e4". Two O's castle short and other counts long. A promotion letter counts
// only at the very end, so "Pe7e8N+" expects a queen. "Qd1d3" passes through the pawn on d2,
// because conversion does not look at the path.
const coord_case coord_cases[] = {
    {"pawn_move", start_pieces, true, "Pe2e4", "Pe2e4", ""},
    {"four_characters_without_a_piece_letter", start_pieces, true, "e2e4", "Pe2e4", ""},
    {"piece_letter_comes_from_the_board", start_pieces, true, "Qe2e4", "Pe2e4", ""},
    {"capture_sign_between_the_squares", start_pieces, true, "Ng1xf3", "Ng1f3", ""},
    {"check_sign_at_the_end", start_pieces, true, "Ng1f3+", "Ng1f3", ""},
    {"upper_case_files", start_pieces, true, "NG1F3", "Ng1f3", ""},
    {"blocked_path_is_not_tested", start_pieces, true, "Qd1d3", "Qd1d3", ""},
    {"short_castling", "WKe1 WRh1 BKe8", true, "O-O", "Ke1g1", ""},
    {"short_castling_with_digits", "WKe1 WRh1 BKe8", true, "0-0", "Ke1g1", ""},
    {"short_castling_lower_case_with_check", "WKe1 WRh1 BKe8", true, "o-o+", "Ke1g1", ""},
    {"long_castling_black", "WKe1 BKe8 BRa8", false, "O-O-O", "Ke8c8", ""},
    {"four_o_castle_long", "WKe1 WRa1 WRh1", true, "O-O-O-O", "Ke1c1", ""},
    {"one_o_castles_long", "WKe1 WRa1 WRh1", true, "O", "Ke1c1", ""},
    {"castling_without_a_piece_on_e1", "WKd1 WRh1", true, "O-O", "", "  move: 0.O-O illegal!!\n"},
    {"promotion_without_a_letter_to_a_queen", "WPe7", true, "Pe7e8", "Pe7e8Q", ""},
    {"promotion_to_a_knight", "WPe7", true, "Pe7e8N", "Pe7e8N", ""},
    {"promotion_in_lower_case", "WPe7", true, "pe7e8n", "Pe7e8N", ""},
    {"promotion_letter_must_be_last", "WPe7", true, "Pe7e8N+", "Pe7e8Q", ""},
    {"promotion_onto_the_b_file_to_a_queen", "WPa7 BNb8", true, "Pa7b8", "Pa7b8Q", ""},
    {"promotion_black_to_a_rook", "BPd2", false, "Pd2d1R", "Pd2d1R", ""},
    {"king_on_the_last_rank_is_no_promotion", "WKe7", true, "Ke7e8Q", "Ke7e8", ""},
    {"san_without_an_origin_square", start_pieces, true, "Nf3", "", "  move: 0.NF3 illegal!!\n"},
    {"message_names_the_move_count", "WKe1 BKe8", true, "ng1f3", "", "  move: 23.NG1F3 illegal!!\n",
     23},
    {"message_names_the_whole_move_count", "WKe1 BKe8", true, "Ng1f3", "",
     "  move: 437.NG1F3 illegal!!\n", 437},
    {"destination_holds_an_own_piece", start_pieces, true, "Ra1a2", "",
     "  move: 0.RA1A2 illegal!!\n"},
    {"rank_9_is_no_rank_digit", start_pieces, true, "Pe2e9", "", "  move: 0.PE2E9 illegal!!\n"},
    {"origin_digit_at_the_first_position", start_pieces, true, "2xe4", "",
     "  move: 0.2XE4 illegal!!\n"},
    {"empty_text", start_pieces, true, "", "", "  move: 0. illegal!!\n"},
};

class san_to_coord_table : public testing::TestWithParam<coord_case> {};

TEST_P(san_to_coord_table, text_and_console_line) {
    const coord_case& c = GetParam();
    position pos        = board_from(c.pieces, c.white_to_move, "", c.move_count);
    // A copy taken before the call, since conversion may set the latch but must leave the pieces
    // where they are.
    const auto board    = pos.board;
    move_text text(c.text);
    collecting_sink sink;
    san_to_coord(pos, text, sink);
    EXPECT_EQ(text.view(), c.expected);
    EXPECT_EQ(sink.lines, c.console);
    // The latch is expected exactly when the row expects no text, so an accepted row must never
    // have an empty expected text.
    EXPECT_EQ(pos.illegal, c.expected.empty());
    EXPECT_EQ(pos.board, board);
    EXPECT_EQ(pos.move_count, c.move_count);
}

INSTANTIATE_TEST_SUITE_P(san_to_coord, san_to_coord_table, testing::ValuesIn(coord_cases),
                         case_name<coord_case>);

// The text would convert without trouble from the starting position, so the empty result can only
// come from the latch.
TEST(san_to_coord, the_latch_empties_the_text_without_a_message) {
    position pos = board_from(start_pieces);
    pos.illegal  = true;
    move_text text("Pe2e4");
    collecting_sink sink;
    san_to_coord(pos, text, sink);
    EXPECT_EQ(text, "");
    EXPECT_EQ(sink.lines, "");
    EXPECT_TRUE(pos.illegal);
}

// The last move is part of the setup because a refused move must leave it as it was.
struct board_case {
    std::string_view name;
    std::string_view pieces;
    bool white_to_move;
    std::string_view last_move;
    std::string_view text;
    // Compared as one text, so the pieces must stand in the order pieces_of writes them: by file
    // from a to h, and upwards within a file, as in "BPd5 WPd6".
    std::string_view after;  // the pieces afterwards; unchanged when refused
    bool refused;
};
void PrintTo(const board_case& c, std::ostream* os) {
    *os << c.name;
}

// The rows show how little is asked of a coordinate move: five characters, both squares on the
// board, a piece on the origin and no own piece on the target. So a queen may jump from d1 over d2
// to d8, and a knight ending in Q becomes a queen. A pawn going diagonally to an empty square
// empties the cell beside it, e5 to d6 clearing d5, even if an own knight stands there.
const board_case board_cases[] = {
    {"pawn_double_step", "WPe2 BPd7", true, "", "Pe2e4", "BPd7 WPe4", false},
    {"piece_letter_is_not_read", "WPe2", true, "", "Xe2e4", "WPe4", false},
    {"upper_case_files", "WPe2", true, "", "PE2E4", "WPe4", false},
    {"capture", "WNf3 BPe5", true, "", "Nf3e5", "WNe5", false},
    {"short_castling_takes_the_rook", "WKe1 WRh1", true, "", "Ke1g1", "WRf1 WKg1", false},
    {"long_castling_takes_the_rook", "WKe1 WRa1", true, "", "Ke1c1", "WKc1 WRd1", false},
    {"black_short_castling", "BKe8 BRh8", false, "", "Ke8g8", "BRf8 BKg8", false},
    {"black_long_castling", "BKe8 BRa8", false, "", "Ke8c8", "BKc8 BRd8", false},
    {"castling_moves_whatever_stands_on_the_corner", "WKe1 WBf1", true, "", "Ke1g1", "WKg1", false},
    {"castling_moves_a_rook_of_the_other_colour", "WKe1 BRh1", true, "", "Ke1g1", "BRf1 WKg1",
     false},
    {"castling_by_a_black_king_on_rank_1", "BKe1 WRa1", false, "", "Ke1c1", "BKc1 WRd1", false},
    {"king_leaving_e1_off_its_rank_leaves_the_rook", "WKe1 WRh1", true, "", "Ke1g2", "WKg2 WRh1",
     false},
    {"king_to_g1_from_f1_is_no_castling", "WKf1 WRh1", true, "", "Kf1g1", "WKg1 WRh1", false},
    {"promotion_to_a_queen", "WPe7", true, "", "Pe7e8Q", "WQe8", false},
    {"promotion_to_a_knight", "WPe7", true, "", "Pe7e8N", "WNe8", false},
    {"no_letter_leaves_a_pawn", "WPe7", true, "", "Pe7e8", "WPe8", false},
    {"lower_case_letter_is_no_promotion", "WPe7", true, "", "Pe7e8q", "WPe8", false},
    {"black_promotion", "BPd2", false, "", "Pd2d1R", "BRd1", false},
    {"any_piece_takes_the_letter", "WNg1", true, "", "Ng1f3Q", "WQf3", false},
    {"letter_read_from_the_first_10_characters", "WNg1", true, "", "Ng1f3xxxxQ", "WQf3", false},
    {"eleventh_character_is_not_read", "WNg1", true, "", "Ng1f3xxxxxQ", "WNf3", false},
    {"en_passant_empties_the_cell_beside", "WPe5 BPd5", true, "Pd7d5", "Pe5d6", "WPd6", false},
    {"diagonal_step_to_an_empty_square_empties_the_cell_beside_whatever_it_holds", "WPe5 WNd5",
     true, "", "Pe5d6", "WPd6", false},
    {"pawn_capture_leaves_the_cell_beside", "WPe5 BPd5 BNd6", true, "Pd7d5", "Pe5d6", "BPd5 WPd6",
     false},
    {"rules_of_movement_are_not_tested", "WQd1 WPd2", true, "", "Qd1d8", "WPd2 WQd8", false},
    {"moving_a_piece_of_the_side_not_to_move", "BPe7", true, "", "Pe7e5", "BPe5", false},
    {"refused_with_four_characters", "WPe2", true, "", "Pe2e", "WPe2", true},
    {"refused_from_an_empty_square", "WPe2", true, "", "Pe4e5", "WPe2", true},
    {"refused_onto_an_own_piece", "WRa1 WPa2", true, "", "Ra1a2", "WRa1 WPa2", true},
    {"refused_off_the_board", "WPe2", true, "", "Pe2e9", "WPe2", true},
};

class make_coord_move_table : public testing::TestWithParam<board_case> {};

TEST_P(make_coord_move_table, board_side_count_and_last_move) {
    const board_case& c = GetParam();
    // The count starts at 7 rather than 0, so a move that wrongly reset it would show; a played
    // move must give 8.
    position pos        = board_from(c.pieces, c.white_to_move, c.last_move, 7);
    make_coord_move(pos, c.text);
    EXPECT_EQ(pieces_of(pos), c.after);
    EXPECT_EQ(pos.illegal, c.refused);
    // A refusal may change nothing but the latch, so side, count and last move are checked against
    // the setup.
    if (c.refused) {
        EXPECT_EQ(pos.white_to_move, c.white_to_move);
        EXPECT_EQ(pos.move_count, 7);
        EXPECT_EQ(pos.last_move.view(), c.last_move);
    } else {
        EXPECT_EQ(pos.white_to_move, !c.white_to_move);
        EXPECT_EQ(pos.move_count, 8);
        // Only the first 10 characters are kept: "Ng1f3xxxxxQ" has 11, so its Q is neither stored
        // nor read as a promotion.
        EXPECT_EQ(pos.last_move.view(), c.text.substr(0, 10));
    }
}

INSTANTIATE_TEST_SUITE_P(make_coord_move, make_coord_move_table, testing::ValuesIn(board_cases),
                         case_name<board_case>);

// The same move is playable from this position without the latch, so an unchanged board shows that
// the latch alone stopped it.
TEST(make_coord_move, the_latch_refuses_every_move) {
    position pos = board_from(start_pieces);
    pos.illegal  = true;
    make_coord_move(pos, "Pe2e4");
    EXPECT_EQ(pieces_of(pos), start_pieces);
    EXPECT_TRUE(pos.illegal);
    EXPECT_TRUE(pos.white_to_move);
    EXPECT_EQ(pos.move_count, 0);
}

// Follows a long-form text all the way to the board, first for a pawn and then for castling,
// without passing a move log.
TEST(make_san_move, plays_the_converted_move) {
    position pos;
    init_position(pos);
    collecting_sink sink;
    const move_text text("Pe2e4");
    make_san_move(pos, text, sink);
    EXPECT_EQ(cell_piece(pos, 5, 4), 'P');
    EXPECT_EQ(cell_colour(pos, 5, 2), '.');
    EXPECT_FALSE(pos.white_to_move);
    EXPECT_EQ(pos.move_count, 1);
    EXPECT_EQ(pos.last_move, "Pe2e4");

    // Castling is recorded as the king's move.
    position castle = board_from("WKe1 WRh1 BKe8");
    // The digits become O's, the text becomes "Ke1g1", and playing that also brings the rook from
    // h1 to f1.
    make_san_move(castle, move_text("0-0"), sink);
    EXPECT_EQ(pieces_of(castle), "BKe8 WRf1 WKg1");
    EXPECT_EQ(castle.last_move, "Ke1g1");
    // The sink served both moves, so this covers the pawn move as well.
    EXPECT_EQ(sink.lines, "");
}

TEST(make_san_move, only_the_first_refusal_is_reported_and_nothing_moves_after_it) {
    position pos;
    move_log log;
    init_position(pos, log);
    collecting_sink sink;
    make_san_move(pos, move_text("Pe2e4"), sink, &log);
    // "Nf6" names no origin square, so it is refused. One move has been played by then, which is
    // why the message carries the number 1.
    make_san_move(pos, move_text("Nf6"), sink, &log);
    EXPECT_EQ(sink.lines, "  move: 1.NF6 illegal!!\n");
    EXPECT_TRUE(pos.illegal);
    // Taken after the refusal, as the state that the following calls must not alter.
    const position refused = pos;
    // "Pe7e5" and "Ng8f6" would be good replies for Black here, so they show that the latch blocks
    // playable moves too, and that none of the four adds a console line.
    for (const char* text : {"Pe7e5", "Ng8f6", "O-O", "Nf6"})
        make_san_move(pos, move_text(text), sink, &log);
    EXPECT_EQ(sink.lines, "  move: 1.NF6 illegal!!\n");
    EXPECT_EQ(pos.board, refused.board);
    EXPECT_FALSE(pos.white_to_move);
    EXPECT_EQ(pos.move_count, 1);
    EXPECT_EQ(pos.last_move, "Pe2e4");
    EXPECT_EQ(log.moves[1], "Pe2e4");
    // The refused move must not take the entry that the second move would have used.
    EXPECT_EQ(log.moves[2], "");
}

// Checks the entries just before and after the index returns to 0, where a wrong modulus or an
// index one too high would show.
TEST(make_san_move, the_move_list_cycles_through_400_entries) {
    position pos;
    move_log log;
    init_position(pos, log);
    null_sink sink;
    // Knights going out and back: four half-moves a round, 100 rounds are
    // 400 half-moves, and one more is the 401st.
    const char* round[] = {"Ng1f3", "Ng8f6", "Nf3g1", "Nf6g8"};
    // Each round of four brings the knights home, so the position repeats and the texts stay
    // playable for all 400 half-moves.
    for (int i = 0; i < 400; ++i)
        make_san_move(pos, move_text(round[i % 4]), sink, &log);
    // Stops the test here if any move was refused, since the entries checked below would then mean
    // nothing.
    ASSERT_FALSE(pos.illegal);
    // 400 % 400 is 0, so the last half-move of the 100th round lands in the entry that no earlier
    // move had used.
    EXPECT_EQ(log.moves[0], "Nf6g8");  // the 400th half-move
    EXPECT_EQ(pos.last_move, "Nf6g8");
    EXPECT_EQ(log.moves[1], "Ng1f3");
    // The 399th half-move has i = 398, and 398 % 4 is 2, the third text of the round.
    EXPECT_EQ(log.moves[399], "Nf3g1");
    EXPECT_EQ(log.moves[400], "");  // never used
    // After full rounds White is to move again with the pawn still on e2, so this is playable.
    make_san_move(pos, move_text("Pe2e4"), sink, &log);
    EXPECT_EQ(pos.move_count, 401);
    // 401 % 400 is 1, so the first move's "Ng1f3" is replaced while the count itself goes on to
    // 401.
    EXPECT_EQ(log.moves[1], "Pe2e4");
    EXPECT_EQ(pos.last_move, "Pe2e4");
    EXPECT_EQ(log.moves[0], "Nf6g8");
}

}  // namespace
}  // namespace konvert
