// The pieces of the report of omitted games: JSON strings of any bytes, and
// line numbers counted over every kind of line end.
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

struct line_case {
    const char* name;
    std::string text;
    std::int64_t offset;
    std::int64_t line;
};

class input_line_cases : public ::testing::TestWithParam<line_case> {};

TEST_P(input_line_cases, counts_line_ends_before_the_offset) {
    test::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(test::write_file(dir / "in.pgn", GetParam().text));
    input_lines lines;
    ASSERT_EQ(lines.open(dir / "in.pgn"), 0);
    EXPECT_EQ(lines.line_at(GetParam().offset), GetParam().line);
}

const line_case line_cases[] = {
    {"start", "abc\n", 0, 1},
    {"lf", "a\nb\nc", 4, 3},
    {"cr_lf", "a\r\nb\r\nc", 6, 3},
    {"lf_cr", "a\n\rb\n\rc", 6, 3},
    {"cr", "a\rb\rc", 4, 3},
    {"blank_lines_cr_lf", "a\r\n\r\n\r\nb", 8, 4},
    {"two_lf", "a\n\nb", 3, 3},
    {"two_cr", "a\r\rb", 3, 3},
    {"cr_lf_cr", "a\r\n\rb", 4, 3},
    {"mixed", "a\nb\r\nc\rd\n\re", 11, 5},
    {"inside_a_line", "abc\ndef", 6, 2},
    {"past_the_end", "a\nb", 100, 2},
};

INSTANTIATE_TEST_SUITE_P(input_lines, input_line_cases, ::testing::ValuesIn(line_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(input_lines, counts_on_from_where_it_stopped_across_its_buffer) {
    // Line ends on both sides of the 65536-byte reads, a CR LF split by one.
    std::string text(65535, 'x');
    text += "\r\n";
    text += std::string(100, 'y') + "\n\n";
    test::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(test::write_file(dir / "in.pgn", text));
    input_lines lines;
    ASSERT_EQ(lines.open(dir / "in.pgn"), 0);
    EXPECT_EQ(lines.line_at(10), 1);
    EXPECT_EQ(lines.line_at(65536), 2);  // inside the CR LF: the CR counts
    EXPECT_EQ(lines.line_at(65537), 2);
    EXPECT_EQ(lines.line_at(65537 + 101), 3);
    EXPECT_EQ(lines.line_at(65537 + 102), 4);
}

}  // namespace
}  // namespace konvert
