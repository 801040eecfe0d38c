// The initial position, its set-up on a used record, and the cell and square
// texts.
#include "chess/position.h"

#include <gtest/gtest.h>

#include <string>

#include "chess/make_move.h"
#include "chess/square_sets.h"
#include "support/board_builder.h"

namespace konvert {
namespace {

TEST(init_position, sets_up_the_initial_position) {
    position pos;
    init_position(pos);
    EXPECT_EQ(cell_colour(pos, 5, 1), 'W');
    EXPECT_EQ(cell_piece(pos, 5, 1), 'K');
    EXPECT_EQ(cell_colour(pos, 4, 8), 'B');
    EXPECT_EQ(cell_piece(pos, 4, 8), 'Q');
    EXPECT_EQ(cell_colour(pos, 5, 4), '.');
    EXPECT_EQ(cell_piece(pos, 5, 4), '.');
    EXPECT_TRUE(pos.white_to_move);
    EXPECT_FALSE(pos.illegal);
    EXPECT_EQ(pos.move_count, 0);
    EXPECT_EQ(pos.last_move, "");
    EXPECT_EQ(pieces_of(pos), start_pieces);
}

TEST(init_position, a_used_record_becomes_the_same_as_a_fresh_one) {
    position fresh;
    move_log fresh_log;
    init_position(fresh, fresh_log);

    position used;
    move_log used_log;
    init_position(used, used_log);
    null_sink sink;
    for (const char* move : {"Pe2e4", "Pe7e5", "Ng1f3", "Nb8c6", "Nf3e5"})
        make_san_move(used, move_text(move), sink, &used_log);
    make_san_move(used, move_text("Nf3"), sink, &used_log);  // refused: sets the latch
    ASSERT_TRUE(used.illegal);

    init_position(used, used_log);
    EXPECT_EQ(pieces_of(used), pieces_of(fresh));
    EXPECT_EQ(used.board, fresh.board);
    EXPECT_TRUE(used.white_to_move);
    EXPECT_FALSE(used.illegal);
    EXPECT_EQ(used.move_count, 0);
    EXPECT_EQ(used.last_move, "");
    for (int i = 0; i <= 400; ++i)
        EXPECT_EQ(used_log.moves[i], "") << "entry " << i;
}

TEST(cell_text, every_piece_of_both_colours_reads_back) {
    position pos = board_from("");
    for (const char colour : {'W', 'B'}) {
        for (const char piece : std::string("KQRBNP")) {
            const std::string text{colour, piece};
            set_cell(pos, 3, 6, text);
            EXPECT_EQ(cell_colour(pos, 3, 6), colour) << text;
            EXPECT_EQ(cell_piece(pos, 3, 6), piece) << text;
        }
    }
    set_cell(pos, 3, 6, "..");
    EXPECT_EQ(cell_colour(pos, 3, 6), '.');
    EXPECT_EQ(cell_piece(pos, 3, 6), '.');
}

TEST(cell_text, unreadable_texts_empty_the_cell) {
    for (const char* text : {"WX", "XK", "wk", "W", "WKK", ""}) {
        position pos = board_from("WQc6");
        set_cell(pos, 3, 6, text);
        EXPECT_EQ(cell_colour(pos, 3, 6), '.') << '"' << text << '"';
    }
}

TEST(cell_text, cells_off_the_board_read_as_empty_and_are_never_written) {
    position pos            = board_from(start_pieces);
    const auto board_before = pos.board;
    const int off[][2]      = {{0, 1}, {9, 1}, {1, 0}, {1, 9}, {-1, 5}, {5, 10}, {0, 0}};
    for (const auto& [file, rank] : off) {
        EXPECT_EQ(cell_colour(pos, file, rank), '.') << file << "," << rank;
        EXPECT_EQ(cell_piece(pos, file, rank), '.') << file << "," << rank;
        set_cell(pos, file, rank, "WQ");
    }
    EXPECT_EQ(pos.board, board_before);
}

// The sets of squares are the position's board read as sets, whatever
// changed the cells: the set-up, a cell written over, emptied, set to an
// unreadable text, or a board made of piece words.
TEST(position_sets, follow_every_change_of_the_cells) {
    const auto sets_are_the_board = [](const position& pos) {
        board_sets built;
        build_sets(pos.board, built);
        return built.of_cell == pos.sets.of_cell && built.count == pos.sets.count;
    };
    position pos;
    init_position(pos);
    EXPECT_TRUE(sets_are_the_board(pos));
    set_cell(pos, 5, 4, "WQ");  // an empty square filled
    set_cell(pos, 5, 1, "BN");  // a piece replaced by one of the other colour
    set_cell(pos, 4, 8, "..");  // a piece taken away
    set_cell(pos, 1, 2, "XY");  // an unreadable text empties the cell
    set_cell(pos, 9, 1, "WK");  // off the board: nothing changes
    EXPECT_TRUE(sets_are_the_board(pos));
    EXPECT_TRUE(sets_are_the_board(board_from("WKe1 WRh1 BKe8 BPd7 WPe5")));
    EXPECT_TRUE(sets_are_the_board(position{}));  // the empty board
}

TEST(square_text, lower_case_file_and_rank_digit) {
    EXPECT_EQ(square_text(1, 1), "a1");
    EXPECT_EQ(square_text(5, 4), "e4");
    EXPECT_EQ(square_text(8, 8), "h8");
}

TEST(piece_letter, letters_and_kinds_correspond) {
    for (const piece_kind kind : {pawn, knight, bishop, rook, queen, king})
        EXPECT_EQ(kind_from_letter(piece_letter(kind)), kind) << piece_letter(kind);
    EXPECT_EQ(piece_letter(no_piece), '.');
    EXPECT_EQ(kind_from_letter('k'), no_piece);  // letters on the board are upper case
    EXPECT_EQ(kind_from_letter('.'), no_piece);
    EXPECT_EQ(kind_from_letter('O'), no_piece);
}

}  // namespace
}  // namespace konvert
