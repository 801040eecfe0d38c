// Whole G30 records from the header encoder, byte for byte. The goldens are
// worked out by hand from the record layout, never taken from our output.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/line_sink.h"
#include "g30/g30_encoder.h"
#include "support/coded_game.h"
#include "support/g30_golden.h"

namespace konvert {
namespace {

// Fills game records field by field, encodes them and compares the result with hex written out in
// full. A table pairs each filling function with its expected bytes, and one parameterized test
// runs every row on a record that is cleared, then given stale output, then filled. Move lists
// come from two helpers that write from index 1 and set the half-move count to match. Two further
// tests stand outside the table: one encodes twice into the same record, the other gives counts
// that must be refused.
void set_moves(game_record& game, std::initializer_list<std::string_view> moves) {
    game.half_moves = 0;
    for (const std::string_view m : moves)
        game.moves[static_cast<std::size_t>(++game.half_moves)] = m;
}

// 1. Nf3 Nf6 2. Ng1 Ng8, repeated: every four half-moves are the codes
// 2/4 bits 0/1 bit, 2/4 0/1, 2/4 4/3 (g1 is entry 4 of d4 e5 g5 h4 g1),
// 2/4 2/3 (g8 is entry 2 of e4 d5 g8 h5 g4): 24 bits, the bytes 42 08 45.
void knight_shuffle(game_record& game, int half_moves) {
    // The fourth move brings back the starting position, so each round of the cycle meets the same
    // target lists and gives the same three bytes.
    constexpr std::string_view cycle[] = {"Ng1f3", "Ng8f6", "Nf3g1", "Nf6g8"};
    // Half-moves count from 1, the cycle from 0: half-move 5 takes entry 0 again. A call with 256
    // writes index 256, so the move array must reach that far.
    for (int i = 1; i <= half_moves; ++i)
        game.moves[static_cast<std::size_t>(i)] = cycle[(i - 1) % 4];
    game.half_moves = static_cast<std::int16_t>(half_moves);
}

// Each copy gets a leading space, so the result can be appended directly to a hex string that ends
// in a digit.
std::string repeated(std::string_view hex, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += ' ';
        text += hex;
    }
    return text;
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. The fill is a plain function pointer, so the lambdas in the table cannot capture
// anything.
struct record_case {
    std::string name;
    void (*fill)(game_record&);
    std::string expected;
};

std::vector<record_case> record_cases() {
    return {
        {"no_fields", [](game_record&) {}, "80 00 00 00"},
        {"result_only", [](game_record& g) { g.result = "1-0"; }, "80 00 08 00 01"},
        {"every_kind_of_field",
         [](game_record& g) {
             // After the four fixed bytes come 21 bits of name, 13 of Elo, 4 of title, 8 of year,
             // 4 of result and 7 of round: 57 bits, filled with 7 zeros to 8 bytes. The year is
             // stored as 1995 - 1800 = 195.
             g.white       = "Ab";
             g.white_elo   = 2500;
             g.white_title = "GM";
             g.year        = 1995;
             g.result      = "1/2";
             g.round       = 3;
         },
         "80 15 38 00 41 31 80 38 C5 B0 0C 00"},
        {"e4_e5_won_by_white",
         [](game_record& g) {
             g.result = "1-0";
             // Each half-move is 12 in 4 bits and then 1 in 1 bit; the ten bits, lowest first, are
             // 9C 03 with 6 fill bits.
             set_moves(g, {"Pe2e4", "Pe7e5"});
         },
         "80 00 08 02 01 9C 03"},
        // A 21-bit text: A, b and the terminator, then 3 fill bits.
        {"white_name", [](game_record& g) { g.white = "Ab"; }, "80 01 00 00 41 31 00"},
        {"black_name", [](game_record& g) { g.black = "Ab"; }, "80 02 00 00 41 31 00"},
        {"source", [](game_record& g) { g.source = "Ab"; }, "80 40 00 00 41 31 00"},
        {"high_bit_of_a_character_dropped", [](game_record& g) { g.white = "\xE9"; },
         "80 01 00 00 69 00"},
        {"characters_reading_as_terminator_left_out",
         [](game_record& g) {
             // The explicit length keeps the zero inside the text; without it the view would end
             // after the A.
             g.white = std::string_view("A\0b", 3);
             // The literal is split because a hex escape takes every hex digit that follows, and A
             // and b are both hex digits.
             g.black =
                 "\x80"
                 "Ab";
         },
         "80 03 00 00 41 31 20 28 06 00"},
        {"text_of_terminator_characters_is_absent",
         [](game_record& g) {
             // Both characters are 0 in their low 7 bits, so nothing is left to store and White's
             // flag stays clear: the flag byte is 02, not 03.
             g.white = std::string_view("\x80\0", 2);
             g.black = "Ab";
         },
         "80 02 00 00 41 31 00"},
        {"black_elo", [](game_record& g) { g.black_elo = 2500; }, "80 08 00 00 C4 09"},
        {"elo_keeps_its_low_13_bits", [](game_record& g) { g.white_elo = 8192 + 5; },
         "80 04 00 00 05 00"},
        {"elo_zero_or_negative_is_absent",
         [](game_record& g) {
             g.white_elo = 0;
             g.black_elo = -5;
         },
         "80 00 00 00"},
        {"title_wfm", [](game_record& g) { g.white_title = "WFM"; }, "80 10 00 00 07"},
        {"titles_of_both_in_order",
         [](game_record& g) {
             // White's code 2 takes the low four bits and Black's 3 the high four, giving 32.
             g.white_title = "IM";
             g.black_title = "FM";
         },
         "80 30 00 00 32"},
        {"black_title_wim", [](game_record& g) { g.black_title = "WIM"; }, "80 20 00 00 06"},
        {"title_not_in_table_is_absent", [](game_record& g) { g.white_title = "CM"; },
         "80 00 00 00"},
        {"year_1800_is_absent", [](game_record& g) { g.year = 1800; }, "80 00 00 00"},
        {"year_1801", [](game_record& g) { g.year = 1801; }, "80 00 10 00 01"},
        {"year_keeps_its_low_8_bits", [](game_record& g) { g.year = 1800 + 256; },
         "80 00 10 00 00"},
        {"year_before_result",
         [](game_record& g) {
             // The order shows in the bytes: year 1 in 8 bits, then result 1 in 4, gives 01 01,
             // while the result first would give 11 00.
             g.year   = 1801;
             g.result = "1-0";
         },
         "80 00 18 00 01 01"},
        {"result_black_won", [](game_record& g) { g.result = "0-1"; }, "80 00 08 00 03"},
        {"result_other", [](game_record& g) { g.result = " L "; }, "80 00 08 00 04"},
        {"round_127", [](game_record& g) { g.round = 127; }, "80 00 20 00 7F"},
        {"round_keeps_its_low_7_bits", [](game_record& g) { g.round = 128; }, "80 00 20 00 00"},
        {"round_negative_is_absent", [](game_record& g) { g.round = -1; }, "80 00 00 00"},
        {"fields_ending_on_a_byte_boundary_get_no_fill",
         [](game_record& g) {
             // Title 2 and result 1 take 4 bits each and fill the byte 12, so the moves start in
             // the very next byte.
             g.white_title = "IM";
             g.result      = "1-0";
             set_moves(g, {"Pe2e4", "Pe7e5"});
         },
         "80 10 08 02 12 9C 03"},
        {"fields_one_bit_past_a_boundary_get_seven_fill_bits",
         [](game_record& g) {
             // 13 bits of Elo and 4 of title make 17, so 7 fill bits bring the moves to the next
             // byte boundary. Title 1 lands on bit 13: 2500 + 8192 is 29C4 in hex, stored as C4
             // 29.
             g.white_elo   = 2500;
             g.white_title = "GM";
             set_moves(g, {"Pe2e4", "Pe7e5"});
         },
         "80 14 00 02 C4 29 00 9C 03"},
        {"127_half_moves_without_extension", [](game_record& g) { knight_shuffle(g, 127); },
         "80 00 00 7F" + repeated("42 08 45", 31) + " 42 08 01"},
        {"128_half_moves_with_extension", [](game_record& g) { knight_shuffle(g, 128); },
         "80 00 00 80 01" + repeated("42 08 45", 32)},
        {"extension_before_white_name",
         [](game_record& g) {
             // The extension is 1 in 7 bits, so the name starts at bit 7 of its byte, and 7 + 21
             // bits need 4 fill bits.
             knight_shuffle(g, 128);
             g.white = "Ab";
         },
         "80 01 00 80 81 A0 18 00" + repeated("42 08 45", 32)},
    };
}

class header_encoder : public testing::TestWithParam<record_case> {};

TEST_P(header_encoder, record_is_byte_exact) {
    const record_case& c = GetParam();
    game_record game;
    clear_game(game);
    game.game_bytes.fill(0xFF);  // stale bytes of an earlier, longer record
    // The count is stale too, so an encoder that added to it instead of setting it would fail the
    // comparisons below.
    game.byte_count = 999;
    GetParam().fill(game);
    collecting_sink sink;
    ASSERT_TRUE(encode_stored_game(game, sink)) << sink.lines;
    EXPECT_EQ(sink.lines, "");
    EXPECT_TRUE(same_bytes(hex_bytes(c.expected), record_of(game)));
    // The bit count need not be a multiple of 8; the byte count must be that number rounded up.
    EXPECT_EQ((game.bit_count + 7) / 8, game.byte_count);
}

INSTANTIATE_TEST_SUITE_P(g30, header_encoder, testing::ValuesIn(record_cases()),
                         [](const auto& p) { return p.param.name; });

TEST(header_encoder_reuse, short_record_after_long_one_holds_nothing_of_it) {
    game_record game;
    clear_game(game);
    knight_shuffle(game, 128);
    game.white = "Ab";
    collecting_sink sink;
    ASSERT_TRUE(encode_stored_game(game, sink));
    // Four fixed bytes, four for the extension and the name (28 bits and fill), and 32 rounds of
    // the knights at 3 bytes each.
    ASSERT_EQ(game.byte_count, 8 + 96);

    clear_game(game);
    game.result = "1-0";
    ASSERT_TRUE(encode_stored_game(game, sink));
    EXPECT_TRUE(same_bytes(hex_bytes("80 00 08 00 01"), record_of(game)));
}

TEST(header_encoder_limits, half_move_counts_a_record_cannot_hold_are_refused) {
    for (const std::int16_t half_moves : {std::int16_t{256}, std::int16_t{-1}}) {
        SCOPED_TRACE(half_moves);
        game_record game;
        clear_game(game);
        // All 256 moves are filled in first, so that the count set afterwards is the only thing
        // wrong with the record.
        knight_shuffle(game, 256);
        game.half_moves = half_moves;
        collecting_sink sink;
        EXPECT_FALSE(encode_stored_game(game, sink));
        // The refusal is told by the return value alone; no line goes to the sink.
        EXPECT_EQ(sink.lines, "");
    }
}

}  // namespace
}  // namespace konvert
