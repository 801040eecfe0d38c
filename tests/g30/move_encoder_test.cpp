// The move codes: piece numbers by the board, places in the target list,
// the widths and the escape, and the two messages of a move that cannot be
// coded. A literal version of the text definition cross-checks the encoder
// over random games.
#include "g30/move_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "base/text_rules.h"
#include "chess/make_move.h"
#include "chess/target_list.h"
#include "g30/g30_encoder.h"
#include "g30/g30_layout.h"
#include "pgn/game_reader.h"
#include "pgn/move_player.h"
#include "support/board_builder.h"
#include "support/coded_game.h"
#include "support/g30_golden.h"
#include "support/random_games.h"

namespace konvert {
namespace {

// The move codes as bits in stream order.
std::string codes_text(const move_codes& codes) {
    std::string text;
    for (std::int32_t p = 0; p < codes.bit_count; ++p)
        text += (codes.bytes[static_cast<std::size_t>(p / 8)] >> (p % 8) & 1) != 0 ? '1' : '0';
    return text;
}

// The code of one move as bits in stream order, "" when nothing was written;
// `lines` receives what went to the sink.
std::string code_bits(position& pos, int half_move, std::string_view move, bool& coded,
                      std::string& lines) {
    game_record game;
    clear_game(game);
    game.moves[static_cast<std::size_t>(half_move)] = move;
    collecting_sink sink;
    coded = write_g30_move(game, pos, static_cast<std::int16_t>(half_move), sink);
    lines = sink.lines;
    return codes_text(game.codes);
}

struct code_case {
    std::string_view name;
    std::string_view pieces;
    bool white_to_move;
    std::string_view last_move;
    std::string_view move;
    std::string_view bits;  // piece value then place, lowest bit first
};

// In the initial position White has 16 pieces: the pawn on e2 is piece 12
// (Q 0, N 1-2, R 3-4, B 5-6, K 7, pawns 8-15), e4 is entry 1 of e3 e4.
const code_case code_cases[] = {
    {"pawn_double_step", start_pieces, true, "", "Pe2e4", "00111"},
    {"black_pawn_double_step", start_pieces, false, "", "Pe7e5", "00111"},
    // Numbers follow the board: with knights on g1 and g5, g1 is knight 1.
    {"pieces_numbered_by_square_not_history",
     "WRa1 WPa2 BPa7 BRa8 WPb2 BPb7 BNb8 WBc1 WPc2 BPc7 BBc8 WQd1 WPd2 BPd7 BQd8 "
     "WKe1 WPe2 BKe8 WBf1 WPf2 BPf7 BBf8 WNg1 WPg2 WNg5 BPg7 BNg8 WRh1 WPh2 BPh7 BRh8 BPe5",
     true, "Pe7e5", "Ng1f3", "10000"},
    // After axb3 the pawns are b2 (8), b3 (9), c2 (10), ...; b3 has b4 only.
    {"pawns_in_scan_order_after_a_capture",
     "WRa1 BPa7 BRa8 WNb1 WPb2 WPb3 BPb7 BNb8 WBc1 WPc2 BPc7 BBc8 WQd1 WPd2 BPd7 BQd8 "
     "WKe1 WPe2 BPe7 BKe8 WBf1 WPf2 BPf7 BBf8 WNg1 WPg2 BPg7 WRh1 WPh2 BPh7 BRh8",
     true, "", "Pb3b4", "1001"},
    // e8Q e8R e8B e8N d8Q d8R d8B d8N: N = 8, the knight on d8 is entry 7.
    {"promotion_entry_7_of_8", "WKa1 WPe7 BRd8 BKh5", true, "", "Pe7d8N", "1111"},
    {"promotion_without_letter_is_the_queen", "WKa1 WPe7 BRd8 BKh5", true, "", "Pe7e8", "1000"},
    // The king e1 (piece 2 of 3) lists d2 e2 f2 f1 d1, then g1, then c1.
    {"short_castling_after_the_king_targets", "WKe1 WRa1 WRh1 BKe8", true, "", "O-O", "01101"},
    {"long_castling_last", "WKe1 WRa1 WRh1 BKe8", true, "", "O-O-O", "01011"},
    {"black_short_castling", "BKe8 BRh8 WKe1", false, "", "O-O", "1101"},
    {"en_passant_after_the_step", "WKe1 WPe5 BPd5 BKe8", true, "Pd7d5", "Pe5d6", "11"},
    // c = 3 (rook 0, king 1, pawn 2): pw = 2, only the rook has n + c < 4,
    // so its 14 targets take 3 bits instead of 4.
    {"escape_rook_entry_5_of_14", "WRd4 WKb1 WPh2 BKa8", true, "", "Rd4f4", "00101"},
    {"escape_rook_entry_11_of_14", "WRd4 WKb1 WPh2 BKa8", true, "", "Rd4c4", "11110"},
    {"no_escape_king_entry_4_of_5", "WRd4 WKb1 WPh2 BKa8", true, "", "Kb1a1", "10001"},
    // The rook a1 lists b1 c1: its shortened target field has no bits left.
    {"escape_without_target_bits", "WRa1 WPa2 WKd1 BKh8", true, "", "Ra1c1", "11"},
    {"escape_not_needed", "WRa1 WPa2 WKd1 BKh8", true, "", "Ra1b1", "00"},
    {"lone_king_takes_no_piece_bits", "WKa1 BKh8", true, "", "Ka1b1", "01"},
    {"lone_piece_with_one_target_takes_no_bits", "WPe2 BPe4 BKh8", true, "", "Pe2e3", ""},
};

class move_codes : public testing::TestWithParam<code_case> {};

TEST_P(move_codes, code_is_bit_exact) {
    const code_case& c = GetParam();
    position pos = board_from(c.pieces, c.white_to_move, c.last_move, c.white_to_move ? 0 : 1);
    const position before = pos;
    bool coded            = false;
    std::string lines;
    const std::string bits = code_bits(pos, c.white_to_move ? 1 : 2, c.move, coded, lines);
    ASSERT_TRUE(coded) << lines;
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(lines, "");
    EXPECT_EQ(describe(pos), describe(before)) << "the move must not be made";
}

INSTANTIATE_TEST_SUITE_P(write_g30_move, move_codes, testing::ValuesIn(code_cases),
                         [](const auto& p) { return std::string(p.param.name); });

struct refusal_case {
    std::string_view name;
    std::string_view pieces;
    std::string_view move;
    std::string_view lines;
};

const refusal_case refusal_cases[] = {
    {"no_squares_in_the_text", start_pieces, "Nf3",
     "  move: 0.NF3 illegal!!\nError in write_g30_move\n"},
    {"whole_origin_not_in_the_list", start_pieces, "Qd1d3", "Error in write_g30_move!!!\n"},
    {"piece_of_the_other_side", start_pieces, "Pe7e5", "Error in write_g30_move!!!\n"},
    {"castling_without_the_rook", "WKe1 BKe8", "O-O", "Error in write_g30_move!!!\n"},
    {"castling_through_a_piece", "WKe1 WBf1 WRh1 BKe8", "O-O", "Error in write_g30_move!!!\n"},
    {"long_castling_with_b1_taken", "WKe1 WNb1 WRa1 BKe8", "O-O-O", "Error in write_g30_move!!!\n"},
};

class move_refusals : public testing::TestWithParam<refusal_case> {};

TEST_P(move_refusals, nothing_is_written_and_the_line_says_why) {
    const refusal_case& c = GetParam();
    position pos          = board_from(c.pieces);
    bool coded            = true;
    std::string lines;
    EXPECT_EQ(code_bits(pos, 1, c.move, coded, lines), "");
    EXPECT_FALSE(coded);
    EXPECT_EQ(lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(write_g30_move, move_refusals, testing::ValuesIn(refusal_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(write_g30_game_refusal, stops_at_the_first_move_that_cannot_be_coded) {
    game_record game;
    clear_game(game);
    game.moves[1]   = "Pe2e4";
    game.moves[2]   = "Pe7e5";
    game.moves[3]   = "Qd1d3";  // blocked by d2, so not in the queen's list
    game.moves[4]   = "Nf3";    // never looked at
    game.half_moves = 4;
    code_stored_moves(game);
    collecting_sink sink;
    EXPECT_FALSE(write_g30_game(game, sink));
    EXPECT_EQ(sink.lines, "Error in write_g30_move!!!\n");
}

struct pieces_case {
    std::string_view name;
    std::string_view pieces;
    std::string_view white;  // squares in numbering order
    std::string_view black;
};

const pieces_case pieces_cases[] = {
    {"initial_position", start_pieces, "d1 b1 g1 a1 h1 c1 f1 e1 a2 b2 c2 d2 e2 f2 g2 h2",
     "d8 b8 g8 a8 h8 c8 f8 e8 a7 b7 c7 d7 e7 f7 g7 h7"},
    {"promoted_queens_among_the_queens", "WQh8 WKe1 WQd1 WPa7 BKa1 BQa2", "d1 h8 e1 a7", "a2 a1"},
    {"empty_board", "", "", ""},
};

std::string squares_text(const side_pieces& side) {
    std::string text;
    for (int i = 0; i < side.count; ++i) {
        if (!text.empty())
            text += ' ';
        text += square_text(file_of(side.squares[i]), rank_of(side.squares[i])).view();
    }
    return text;
}

class piece_numbers : public testing::TestWithParam<pieces_case> {};

TEST_P(piece_numbers, follow_kind_then_scan_order) {
    const pieces_case& c = GetParam();
    piece_lists lists;
    list_pieces(board_from(c.pieces), lists);
    EXPECT_EQ(squares_text(lists.white), c.white);
    EXPECT_EQ(squares_text(lists.black), c.black);
}

INSTANTIATE_TEST_SUITE_P(list_pieces, piece_numbers, testing::ValuesIn(pieces_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// The code of a move exactly as the text definition gives it: twelve square
// texts, the piece found by its letter and square, the place found among the
// entries of list_targets' text.
std::string literal_code(const position& pos, int half_move, const move_text& stored) {
    constexpr std::string_view kinds = "QNRBKP";
    std::string texts[2][6];
    int counts[2] = {0, 0};
    for (int file = 1; file <= 8; ++file)
        for (int rank = 1; rank <= 8; ++rank) {
            const std::size_t kind = kinds.find(cell_piece(pos, file, rank));
            if (kind == std::string_view::npos)
                continue;
            const int side = cell_colour(pos, file, rank) == 'W' ? 0 : 1;
            texts[side][kind] += square_text(file, rank).view();
            ++counts[side];
        }
    const int side  = half_move % 2 != 0 ? 0 : 1;
    const int c     = counts[side];
    position copy   = pos;
    move_text coord = stored;
    null_sink quiet;
    san_to_coord(copy, coord, quiet);
    if (coord.empty())
        return "refused";
    const std::string piece_text(coord.view().substr(0, 3));
    int n = 0, passed = 0;
    for (std::size_t kind = 0; kind < 6; ++kind)
        for (std::size_t s = 0; s < texts[side][kind].size(); s += 2, ++passed)
            if (n == 0 && kinds[kind] + texts[side][kind].substr(s, 2) == piece_text)
                n = passed + 1;
    --n;
    const std::string list(list_targets(pos, coord.view().substr(1, 2)).view().substr(4));
    const std::string wanted =
        std::string(coord.view().substr(3, 2)) + (coord.size() > 5 ? coord[5] : ' ');
    int entries = 0, k = -1;
    for (std::size_t at = 0; at < list.size(); at = list.find(' ', at) + 1, ++entries)
        if (k < 0 && list.substr(at, 3) == wanted)
            k = entries;
    if (k < 0)
        return "refused";
    int pw = 0, tw = 0;
    while (1 << pw < c)
        ++pw;
    while (1 << tw < entries)
        ++tw;
    int value = n;
    if (n + c < 1 << pw) {
        if (tw > 0)
            --tw;
        if (k >= 1 << tw)
            value = n + c;
    }
    std::string bits;
    for (int i = 0; i < pw; ++i)
        bits += (value >> i & 1) != 0 ? '1' : '0';
    for (int i = 0; i < tw; ++i)
        bits += (k >> i & 1) != 0 ? '1' : '0';
    return bits;
}

TEST(move_codes_cross_check, equal_the_text_definition_over_random_games) {
    constexpr unsigned seed = 20261222;
    std::mt19937 rng(seed);
    for (int g = 0; g < 60; ++g) {
        game_record game;
        random_moves(rng, game, 255);
        position pos;
        init_position(pos);
        null_sink quiet;
        for (int i = 1; i <= game.half_moves; ++i) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", game " + std::to_string(g)
                         + ", half-move " + std::to_string(i) + " " + std::string(game.moves[i])
                         + ", " + describe(pos));
            const std::string expected = literal_code(pos, i, game.moves[i]);
            bool coded                 = false;
            std::string lines;
            position work = pos;
            EXPECT_EQ(code_bits(work, i, game.moves[i].view(), coded, lines), expected);
            EXPECT_TRUE(coded) << lines;
            make_san_move(pos, game.moves[i], quiet);
            if (testing::Test::HasFailure())
                return;
        }
    }
}

// The encoder keeps no account of the pieces between moves: each code is
// found from the position before the move. The codes of a whole game must
// be the literal codes of its moves one after another, through castling, en
// passant and promotions (random games have many).
TEST(move_codes_cross_check, a_whole_game_is_the_literal_codes_in_turn) {
    constexpr unsigned seed = 20261224;
    std::mt19937 rng(seed);
    for (int g = 0; g < 60; ++g) {
        game_record game;
        clear_game(game);
        random_moves(rng, game, 255);
        std::string expected;
        position pos;
        init_position(pos);
        null_sink quiet;
        for (int i = 1; i <= game.half_moves; ++i) {
            expected += literal_code(pos, i, game.moves[i]);
            make_san_move(pos, game.moves[i], quiet);
        }
        code_stored_moves(game);
        ASSERT_FALSE(game.codes.uncodable) << "seed " << seed << ", game " << g;
        ASSERT_EQ(game.codes.half_moves, game.half_moves);
        ASSERT_EQ(codes_text(game.codes), expected) << "seed " << seed << ", game " << g;
    }
}

// The game reader tells the encoder of each move it plays, found by its own
// steps from the SAN words; the codes must be those of the stored long forms
// played again, and write_g30_game must put them behind the header.
TEST(move_codes_cross_check, codes_of_the_played_words_equal_those_of_the_stored_moves) {
    constexpr unsigned seed = 20261225;
    std::mt19937 rng(seed);
    null_sink quiet;
    for (int g = 0; g < 40; ++g) {
        game_record source;
        clear_game(source);
        random_moves(rng, source, 255);
        move_words words;
        words.count = source.half_moves;
        for (int i = 1; i <= source.half_moves; ++i) {
            // The long forms as move words: a pawn's without its letter.
            const std::string_view long_form = source.moves[i].view();
            words.words[i] = long_form.front() == 'P' ? long_form.substr(1) : long_form;
        }
        game_record game;
        clear_game(game);
        move_coder coder(game.codes);
        play_move_words(game, words, quiet, &coder);
        ASSERT_FALSE(game.omitted) << "seed " << seed << ", game " << g;
        ASSERT_EQ(game.codes.half_moves, game.half_moves);
        game_record replayed = game;
        code_stored_moves(replayed);
        EXPECT_EQ(codes_text(game.codes), codes_text(replayed.codes))
            << "seed " << seed << ", game " << g;
        collecting_sink sink;
        ASSERT_TRUE(write_g30_game(game, sink)) << sink.lines;
        const std::int32_t moves_from = game.bit_count - game.codes.bit_count;
        EXPECT_EQ(moves_from % 8, 0);
        EXPECT_EQ(bits_text(game, moves_from, game.bit_count), codes_text(replayed.codes));
        if (testing::Test::HasFailure())
            return;
    }
}

}  // namespace
}  // namespace konvert
