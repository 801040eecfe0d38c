// Positions written as FEN after the moves that lead to them.
#include "chess/position_fen.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "chess/make_move.h"
#include "support/board_builder.h"

namespace konvert {
namespace {

struct fen_case {
    const char* name;
    const char* moves;  // long-form moves as the game reader stores them, blank-separated
    const char* fen;
};

class position_fen_cases : public ::testing::TestWithParam<fen_case> {};

TEST_P(position_fen_cases, writes_the_position_the_moves_lead_to) {
    position pos;
    init_position(pos);
    null_sink sink;
    std::istringstream moves(GetParam().moves);
    for (std::string move; moves >> move;) {
        make_san_move(pos, move_text(move), sink);
        ASSERT_FALSE(pos.illegal) << move;
    }
    EXPECT_EQ(position_fen(pos).view(), GetParam().fen);
}

const fen_case fen_cases[] = {
    {"initial", "", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    // No black pawn beside e4: no en passant square.
    {"double_step_without_taker", "Pe2e4",
     "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
    {"double_step_beside_a_pawn", "Pe2e4 Pd7d5 Pe4e5 Pf7f5",
     "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"},
    // The chance is gone one move later.
    {"en_passant_only_right_after", "Pe2e4 Pd7d5 Pe4e5 Pf7f5 Ng1f3 Ng8f6",
     "rnbqkb1r/ppp1p1pp/5n2/3pPp2/8/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 4"},
    // Castling rights come from the board: the king back on e1 and the rook
    // in its corner castle again, as konvert's castling test allows.
    {"castling_from_the_board", "Pe2e4 Pe7e5 Ke1e2 Ke8e7 Ke2e1 Ke7e8",
     "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 4"},
    {"rook_gone_from_its_corner", "Pa2a4 Ph7h5 Ra1a3 Rh8h6",
     "rnbqkbn1/ppppppp1/7r/7p/P7/R7/1PPPPPPP/1NBQKBNR w Kq - 0 3"},
    {"castled_kings", "Pe2e4 Pe7e5 Ng1f3 Ng8f6 Bf1c4 Bf8c5 O-O O-O",
     "rnbq1rk1/pppp1ppp/5n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 w - - 0 5"},
    {"black_to_move_number", "Pe2e4 Pe7e5 Ng1f3",
     "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 0 2"},
};

// The en passant square only where a pawn may take: not where the capture
// would leave its king attacked along the rank the two pawns leave.
TEST(position_fen, no_en_passant_square_for_a_pinned_taker) {
    const position pinned = board_from("WKa5 WPb5 BPc5 BRh5 BKh8", true, "Pc7c5", 40);
    EXPECT_EQ(position_fen(pinned).view(), "7k/8/8/KPp4r/8/8/8/8 w - - 0 21");
    const position free = board_from("WKa4 WPb5 BPc5 BRh5 BKh8", true, "Pc7c5", 40);
    EXPECT_EQ(position_fen(free).view(), "7k/8/8/1Pp4r/K7/8/8/8 w - c6 0 21");
}

INSTANTIATE_TEST_SUITE_P(position_fen, position_fen_cases, ::testing::ValuesIn(fen_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace konvert
