// The pieces of the report of omitted games: JSON strings of any bytes, and
// the rejects as they are written from the texts handed in.
#include "driver/omission_report.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace konvert {
namespace {

TEST(json_string, escapes_quotes_backslashes_and_control_characters) {
    EXPECT_EQ(json_string("Anand, V."), "\"Anand, V.\"");
    EXPECT_EQ(json_string("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(json_string(std::string("t\tn\x01z\x7F", 6)), "\"t\\u0009n\\u0001z\\u007f\"");
    EXPECT_EQ(json_string(std::string_view("\0", 1)), "\"\\u0000\"");
}

TEST(json_string, reads_every_byte_from_128_up_as_latin_1) {
    // "Müller" in Latin-1, and the UTF-8 bytes of "ü" read as two Latin-1 characters.
    EXPECT_EQ(json_string("M\xFCller"), "\"M\xC3\xBCller\"");
    EXPECT_EQ(json_string("\xC3\xBC"), "\"\xC3\x83\xC2\xBC\"");
    EXPECT_EQ(json_string("\x80\xFF"), "\"\xC2\x80\xC3\xBF\"");
}

TEST(rejects, hold_each_text_behind_its_line_and_say_when_a_text_was_not_kept) {
    test::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    omission_report report({}, dir / "x.pgn");
    ASSERT_TRUE(report.start({"games.pgn"}));
    omission why;
    why.reason     = omit_reason::illegal_move;
    why.word       = fixed_text<8>("Ke3");
    why.has_word   = true;
    why.ply        = 2;
    why.line       = 13;
    why.text_start = 100;
    why.text_end   = 140;
    // Each text is followed by an empty line; one that starts behind the
    // moves of a game without a result is kept from its "[" on.
    report.add(2, why, std::string_view("[White \"C\"]\r\n\r\n1. e4 e5 2. Ke3 *\r\n"));
    why.reason   = omit_reason::setup_position;
    why.has_word = false;
    why.ply      = -1;
    why.line     = 20;
    report.add(3, why, std::string_view("1. d4 [SetUp \"1\"]\n\n*\n"));
    why.line = 31;
    report.add(4, why, std::nullopt);
    report.finish({});
    ASSERT_EQ(report.error(), 0);
    EXPECT_EQ(test::read_file(dir / "x.pgn"),
              "% konvert: game 2 of games.pgn omitted: illegal-move, \"Ke3\" at move 2., line 13\n"
              "[White \"C\"]\r\n\r\n1. e4 e5 2. Ke3 *\r\n\n"
              "% konvert: game 3 of games.pgn omitted: setup-position, line 20\n"
              "[SetUp \"1\"]\n\n*\n\n"
              "% konvert: game 4 of games.pgn omitted: setup-position, line 31; its text of 40 "
              "bytes is longer than konvert keeps\n");
}

}  // namespace
}  // namespace konvert
