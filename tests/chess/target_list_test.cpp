// The target lists: the order of the entries and their presence are part of
// the database format, so every answer is compared as a whole text.
#include "chess/target_list.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/board_builder.h"

namespace konvert {
namespace {

// Pins down which squares a piece may go to and in what order they are listed. A table compares
// whole answer texts for boards built from piece words, and further tests look at the raw entries
// behind such texts, at squares off the board and at the effect of the latch. A second table
// covers the plain test of two squares, always on the initial position. The last test checks the
// fast lookup of knight and king entries by place against a simple walk over their steps, for
// every subset of reachable squares.
template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& param_info) {
    // The name is a view and GoogleTest wants a std::string, hence the explicit conversion. Names
    // must be unique within a table and hold only letters, digits and underscores.
    return std::string(param_info.param.name);
}

// One question to list_targets: a board, the side to move, the move just played and the square
// asked about. The last move matters for en passant, which is judged by its text.
struct targets_case {
    std::string_view name;
    std::string_view pieces;
    bool white_to_move;
    std::string_view last_move;
    std::string_view square;
    // The piece letter and its square, a hyphen, then each target followed by a blank, so the
    // blank at the end counts. It is wholly empty when there is no target, without even the piece.
    std::string_view expected;
};
// Shows a failing row by its name instead of a dump of its fields.
void PrintTo(const targets_case& c, std::ostream* os) {
    *os << c.name;
}

// Rays and king steps run clockwise from the upper left, as the queen on d4 shows: c5, d5, e5, e4,
// e3, d3, c3, c4, each ray followed to its end. Moves that expose or endanger the king stay in the
// list. One square may stand twice: with a knight on b6 and Pb7b5 just played, the pawn on a5
// lists b6 once as a capture and once as en passant.
const targets_case targets_cases[] = {
    // The initial position.
    {"initial_knight_g1", start_pieces, true, "", "g1", "Ng1-f3 h3 "},
    {"initial_knight_b1", start_pieces, true, "", "b1", "Nb1-a3 c3 "},
    {"initial_pawn_e2", start_pieces, true, "", "e2", "Pe2-e3 e4 "},
    {"initial_king_has_no_target", start_pieces, true, "", "e1", ""},
    {"initial_black_is_not_to_move", start_pieces, true, "", "e7", ""},
    {"initial_empty_square", start_pieces, true, "", "e4", ""},
    {"square_text_in_upper_case", start_pieces, true, "", "G1", "Ng1-f3 h3 "},
    {"square_off_the_board_file_i", start_pieces, true, "", "i1", ""},
    {"square_off_the_board_rank_9", start_pieces, true, "", "a9", ""},
    {"square_off_the_board_rank_0", "WRa1", true, "", "a0", ""},
    {"square_off_the_board_file_before_a", "WRa1", true, "", "@1", ""},
    {"square_text_too_short", start_pieces, true, "", "g", ""},

    // The long-range pieces: rays in their order, up to and including a
    // capture, short of an own piece.
    {"rook_stops_at_own_pawn_and_captures", "WRa1 WPa2 BNc1", true, "", "a1", "Ra1-b1 c1 "},
    {"rook_rays_up_right_down_left", "WRd4 BPd6 WNf4", true, "", "d4",
     "Rd4-d5 d6 e4 d3 d2 d1 c4 b4 a4 "},
    {"bishop_rays", "WBc1 WPd2 BPa3", true, "", "c1", "Bc1-b2 a3 "},
    {"queen_on_an_empty_board_has_27_targets", "WQd4", true, "", "d4",
     "Qd4-c5 b6 a7 d5 d6 d7 d8 e5 f6 g7 h8 e4 f4 g4 h4 e3 f2 g1 d3 d2 d1 c3 b2 a1 c4 b4 a4 "},
    {"pinned_bishop_still_lists_its_targets", "WKe1 WBd2 BBb4 BKe8", true, "", "d2",
     "Bd2-c3 b4 e3 f4 g5 h6 c1 "},

    // Knight and king steps in their order; squares off the board drop out.
    {"knight_steps", "WNd4", true, "", "d4", "Nd4-c2 b3 b5 c6 e6 f5 f3 e2 "},
    {"knight_in_the_corner", "WNh8 WPf7", true, "", "h8", "Nh8-g6 "},
    {"king_neighbours", "WKd4", true, "", "d4", "Kd4-c5 d5 e5 e4 e3 d3 c3 c4 "},
    {"king_onto_an_attacked_square", "WKe1 BBh4", true, "", "e1", "Ke1-d2 e2 f2 f1 d1 "},
    {"king_next_to_the_other_king_and_capturing_it", "WKe4 BKe5", true, "", "e4",
     "Ke4-d5 e5 f5 f4 f3 e3 d3 d4 "},

    // Castling by the board alone, short side before long side.
    {"castling_short", "WKe1 WRh1", true, "", "e1", "Ke1-d2 e2 f2 f1 d1 g1 "},
    {"castling_both_sides", "WKe1 WRa1 WRh1", true, "", "e1", "Ke1-d2 e2 f2 f1 d1 g1 c1 "},
    {"castling_while_in_check", "WKe1 WRh1 BRe8", true, "", "e1", "Ke1-d2 e2 f2 f1 d1 g1 "},
    {"castling_after_the_king_came_back", "WKe1 WRh1", true, "Kf1e1", "e1",
     "Ke1-d2 e2 f2 f1 d1 g1 "},
    {"castling_long_needs_b1_empty", "WKe1 WRa1 WNb1", true, "", "e1", "Ke1-d2 e2 f2 f1 d1 "},
    {"castling_needs_an_own_rook", "WKe1 BRh1 WQa1", true, "", "e1", "Ke1-d2 e2 f2 f1 d1 "},
    {"castling_black", "BKe8 BRa8 BRh8", false, "", "e8", "Ke8-f8 f7 e7 d7 d8 g8 c8 "},
    {"castling_white_king_on_e8_is_no_castling", "WKe8 WRh8 WRa8", true, "", "e8",
     "Ke8-f8 f7 e7 d7 d8 "},
    {"castling_black_king_on_e1_is_no_castling", "BKe1 BRh1", false, "", "e1",
     "Ke1-d2 e2 f2 f1 d1 "},

    // Pawns: step, captures toward file - 1 then + 1, en passant, double step.
    {"pawn_promotion_step_and_capture", "WPe7 BRd8", true, "", "e7",
     "Pe7-e8Q e8R e8B e8N d8Q d8R d8B d8N "},
    {"pawn_promotion_black_captures_only", "BPb2 WRa1 WKb1 WNc1", false, "", "b2",
     "Pb2-a1Q a1R a1B a1N c1Q c1R c1B c1N "},
    {"pawn_captures_in_order", "WPd4 BNc5 BNe5 WPd5", true, "", "d4", "Pd4-c5 e5 "},
    {"pawn_on_the_a_file", "WPa2 BNb3", true, "", "a2", "Pa2-a3 b3 a4 "},
    {"pawn_on_the_h_file", "WPh2 BNg3", true, "", "h2", "Ph2-h3 g3 h4 "},
    {"pawn_double_step_blocked_on_the_fourth_rank", "WPe2 BNe4", true, "", "e2", "Pe2-e3 "},
    {"pawn_blocked", "WPe2 BNe3", true, "", "e2", ""},
    {"pawn_black_double_step", "BPe7", false, "", "e7", "Pe7-e6 e5 "},
    {"pawn_on_its_own_first_rank", "WPe1", true, "", "e1", "Pe1-e2 "},
    {"pawn_on_the_last_rank_has_no_target", "WPe8", true, "", "e8", ""},
    {"en_passant_after_a_double_step", "WPa5 BPb5", true, "Pb7b5", "a5", "Pa5-a6 b6 "},
    {"en_passant_not_after_a_single_step", "WPa5 BPb5", true, "Pb6b5", "a5", "Pa5-a6 "},
    {"en_passant_by_the_last_move_text_alone", "WPe5", true, "Pd7d5", "e5", "Pe5-e6 d6 "},
    {"en_passant_toward_the_higher_file", "WPe5 BPf5", true, "Pf7f5", "e5", "Pe5-e6 f6 "},
    {"en_passant_black", "BPd4 WPc4", false, "Pc2c4", "d4", "Pd4-d3 c3 "},
    {"en_passant_needs_the_pawn_letter", "WPa5 BRb5", true, "Rb7b5", "a5", "Pa5-a6 "},
    {"en_passant_compares_exactly", "WPa5 BPb5", true, "PB7B5", "a5", "Pa5-a6 "},
    {"en_passant_needs_the_pawn_on_the_rank_beside", "WPa4", true, "Pb7b5", "a4", "Pa4-a5 "},
    {"en_passant_after_a_capture_of_the_same_square", "WPa5 BNb6", true, "Pb7b5", "a5",
     "Pa5-a6 b6 b6 "},
    {"en_passant_onto_an_own_piece_drops_out", "WPa5 WNb6", true, "Pb7b5", "a5", "Pa5-a6 "},
};

// Carries the row type for the suite and nothing else, so rows cannot influence one another.
class list_targets_table : public testing::TestWithParam<targets_case> {};

TEST_P(list_targets_table, answer_text_is_exact) {
    const targets_case& c = GetParam();
    const position pos    = board_from(c.pieces, c.white_to_move, c.last_move);
    // The view is compared within the same expression that makes the list, while the temporary it
    // looks into still lives. A failure also prints the board.
    EXPECT_EQ(list_targets(pos, c.square).view(), c.expected) << describe(pos);
}

// Each row runs as a test of its own, so one wrong answer does not hide the others.
INSTANTIATE_TEST_SUITE_P(list_targets, list_targets_table, testing::ValuesIn(targets_cases),
                         case_name<targets_case>);

// The board is the initial one, where for instance g1 has targets when the latch is clear, so the
// empty answers here are owed to the latch. The text form, the entry form and the square test are
// all asked, the last for all 64 times 64 pairs of squares.
TEST(list_targets, the_latch_empties_every_list_and_fails_every_square_test) {
    position pos = board_from(start_pieces);
    pos.illegal  = true;
    for (int file = 1; file <= 8; ++file) {
        for (int rank = 1; rank <= 8; ++rank) {
            EXPECT_EQ(list_targets(pos, square_text(file, rank).view()), "");
            // A new list for each square, so no count is carried over from the one before.
            target_list list;
            generate_targets(pos, file, rank, list);
            EXPECT_EQ(list.count, 0);
            for (int to = 0; to < 64; ++to)
                EXPECT_FALSE(test_squares(pos, static_cast<std::int16_t>(file),
                                          static_cast<std::int16_t>(rank),
                                          static_cast<std::int16_t>(file_of(to)),
                                          static_cast<std::int16_t>(rank_of(to))));
        }
    }
}

// The pawn on e7 can step to e8 or take on d8, with four letters each, which makes eight entries:
// 0 to 3 on e8 and 4 to 7 on d8, both in the order Q, R, B, N.
TEST(generate_targets, entries_hold_the_square_and_the_promotion_letter) {
    const position pos = board_from("WPe7 BRd8");
    target_list list;
    generate_targets(pos, 5, 7, list);
    // Must be an ASSERT: the loop below reads entries up to index 7, which mean nothing if the
    // count is smaller.
    ASSERT_EQ(list.count, 8);
    const char letters[] = {'Q', 'R', 'B', 'N'};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.entries[i].square, square_index(5, 8));
        EXPECT_EQ(list.entries[i + 4].square, square_index(4, 8));
        EXPECT_EQ(list.entries[i].promotion, letters[i]);
        EXPECT_EQ(list.entries[i + 4].promotion, letters[i]);
    }
    // The same list is used again on purpose: the count must fall from 8 to 2, and the first entry
    // must lose its promotion letter.
    generate_targets(board_from(start_pieces), 7, 1, list);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.entries[0].square, square_index(6, 3));
    // A blank, not a zero character, marks an entry without promotion.
    EXPECT_EQ(list.entries[0].promotion, ' ');
}

TEST(generate_targets, squares_off_the_board_have_no_entries) {
    const position pos = board_from(start_pieces);
    // Each edge is passed by one step, then come a pair of negative numbers and a file far
    // outside.
    const int off[][2] = {{0, 1}, {9, 1}, {1, 0}, {1, 9}, {-3, -3}, {100, 2}};
    for (const auto& [file, rank] : off) {
        target_list list;
        // A false count set beforehand, so that the 0 below must have been written by the call and
        // cannot be left from the start.
        list.count = 5;
        generate_targets(pos, file, rank, list);
        EXPECT_EQ(list.count, 0) << file << "," << rank;
    }
}

// Two squares and the expected answer. There is no board here, as every row is asked on the
// initial position.
struct squares_case {
    std::string_view name;
    // Files and ranks count from 1 to 8; some rows go outside that range on purpose.
    int from_file, from_rank, to_file, to_rank;
    bool expected;
};
void PrintTo(const squares_case& c, std::ostream* os) {
    *os << c.name;
}

// The square test looks at the colours of the two cells and at nothing else.
const squares_case squares_cases[] = {
    {"to_an_empty_square", 5, 2, 5, 4, true},
    {"to_an_own_piece", 7, 1, 5, 2, false},
    {"from_an_empty_square", 5, 4, 5, 5, false},
    {"from_an_empty_to_a_piece", 5, 4, 5, 2, false},
    {"any_distance_to_a_piece_of_the_other_colour", 4, 1, 4, 8, true},
    {"black_piece_even_when_white_is_to_move", 4, 8, 4, 3, true},
    {"origin_file_0", 0, 1, 1, 3, false},
    {"origin_rank_9", 1, 9, 1, 3, false},
    {"destination_file_9", 8, 2, 9, 3, false},
    {"destination_rank_0", 2, 1, 2, 0, false},
    {"negative_numbers", -1, 2, 3, 3, false},
};

// A suite of its own, because its rows are of another type than those of the target lists.
class test_squares_table : public testing::TestWithParam<squares_case> {};

// Only colours decide. The queen on d1 may go to d8 although pawns stand between, since W meets B;
// g1 to e2 fails, since both cells are W.
TEST_P(test_squares_table, answer) {
    const squares_case& c = GetParam();
    const position pos    = board_from(start_pieces);
    // The rows hold plain int for easy writing and are narrowed here; their values, from -1 to 9,
    // fit easily.
    EXPECT_EQ(
        test_squares(pos, static_cast<std::int16_t>(c.from_file),
                     static_cast<std::int16_t>(c.from_rank), static_cast<std::int16_t>(c.to_file),
                     static_cast<std::int16_t>(c.to_rank)),
        c.expected);
}

INSTANTIATE_TEST_SUITE_P(test_squares, test_squares_table, testing::ValuesIn(squares_cases),
                         case_name<squares_case>);

// The knight's and king's entries read by their place from the folded set
// of steps, against the steps in their order: every square, every set of
// the squares its steps reach.
TEST(entry_groups, steps_by_place_follow_the_order_of_the_steps) {
    // Holds references to the step tables, not copies, so the tables must outlive it.
    struct kind_steps_case {
        const char* name;
        const std::array<target_order::step_order, 64>& order;
        const target_order::step_pattern& pattern;
    };
    const kind_steps_case kinds[] = {
        {"knight", target_order::knight_order, target_order::knight_pattern},
        {"king", target_order::king_order, target_order::king_pattern}};
    for (const kind_steps_case& kind : kinds) {
        for (int from = 0; from < 64; ++from) {
            const target_order::step_order& order = kind.order[static_cast<std::size_t>(from)];
            // Each bit of the number says whether one step is open: set 5, binary 101, opens steps
            // 0 and 2. A square with eight steps gives 256 sets, a knight in the corner with two
            // steps gives 4.
            for (unsigned set = 0; set < 1u << order.list.count; ++set) {
                std::uint64_t open = 0;
                // Filled in step order while the same squares go into the bit set, which itself
                // keeps no order. It is the answer the lookup by place must reproduce.
                std::vector<int> expected;
                for (int i = 0; i < order.list.count; ++i)
                    if ((set >> i & 1u) != 0) {
                        const int square = order.list.squares[static_cast<std::size_t>(i)];
                        open |= square_bit(square);
                        expected.push_back(square);
                    }
                target_order::entry_groups groups;
                groups.steps(order, open, kind.pattern);
                // Ends the test on a wrong count, because the loop below uses the places as
                // indexes into the expected squares.
                ASSERT_EQ(groups.count, static_cast<int>(expected.size()))
                    << kind.name << " from " << from << " set " << set;
                for (int k = 0; k < groups.count; ++k) {
                    // Neither -1 nor '?' can be a right answer, so a lookup that reports success
                    // without writing its results is caught.
                    int square     = -1;
                    char promotion = '?';
                    ASSERT_TRUE(groups.at(k, square, promotion));
                    EXPECT_EQ(square, expected[static_cast<std::size_t>(k)])
                        << kind.name << " from " << from << " set " << set << " place " << k;
                    // Knights and kings do not promote, so their entries carry the blank.
                    EXPECT_EQ(promotion, ' ');
                }
            }
        }
    }
}

}  // namespace
}  // namespace konvert
