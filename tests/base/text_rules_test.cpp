// The shared text rules: search, parts, numbers, trimming and fixed capacity.
#include "base/text_rules.h"

#include <gtest/gtest.h>

#include <optional>

namespace konvert {
namespace {

struct find_case {
    std::string_view hay, needle;
    int expected;
};
// A missing needle gives 0. An empty needle is found at 1 in a text that has characters, but gives
// 0 in an empty one.
const find_case find_cases[] = {
    {"abcabc", "c", 3},  {"abcabc", "bc", 2}, {"abc", "x", 0},
    {"abc", "", 1},      {"", "", 0},         {"", "a", 0},
    {"ab", "abc", 0},
};
TEST(find_text, first_occurrence_one_based_and_empty_needle_rule) {
    for (const auto& c : find_cases) {
        // The trace names the failing row, since EXPECT_EQ lets the loop run on.
        SCOPED_TRACE(std::string(c.hay) + " / " + std::string(c.needle));
        EXPECT_EQ(find_text(c.hay, c.needle), c.expected);
    }
}

struct part_case {
    std::string_view s;
    int start, count;
    std::string_view expected;
};
// Places before the first character use up the count: start -5 with count 7 covers places -5 to 1,
// so only "a" is left. A count running past the end is cut there, and a negative count gives an
// empty text.
const part_case part_cases[] = {
    {"abcdef", 2, 3, "bcd"}, {"abcdef", 0, 3, "ab"},  {"abcdef", -5, 7, "a"},
    {"abcdef", 5, 10, "ef"}, {"abcdef", 3, -1, ""},   {"abcdef", 7, 1, ""},
    {"abcdef", 1, 0, ""},
};
TEST(part_text, clamps_at_both_ends) {
    for (const auto& c : part_cases) {
        SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.count));
        EXPECT_EQ(part_text(c.s, c.start, c.count), c.expected);
    }
}

struct number_case {
    std::string_view text;
    std::optional<std::int32_t> expected;
};
// Blanks may lead but not trail, and a sign stands before the $ of a hexadecimal number: -$10 is
// -16. The smallest value is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit
// int.
const number_case number_cases[] = {
    {"1992", 1992},
    {"  42", 42},
    {"+7", 7},
    {"-1", -1},
    {"$1F", 31},
    {"$ff", 255},
    {"-$10", -16},
    {"2147483647", 2147483647},
    {"-2147483648", -2147483647 - 1},
    {"2147483648", std::nullopt},
    {"99999999999999999999", std::nullopt},
    {"2500 ", std::nullopt},  // a trailing blank is not part of a number
    {"3.1", std::nullopt},
    {"", std::nullopt},
    {"-", std::nullopt},
    {"$", std::nullopt},
    {"?", std::nullopt},
    {"12a", std::nullopt},
};
TEST(text_as_number, accepts_exactly_the_number_forms) {
    for (const auto& c : number_cases) {
        SCOPED_TRACE(std::string(c.text));
        // A refused text must give nullopt, which differs from an optional holding 0.
        EXPECT_EQ(text_as_number(c.text), c.expected);
    }
}

struct decimal_case {
    std::string_view text;
    std::size_t max_digits;
    std::optional<std::int64_t> expected;
};
// Eighteen nines still fit in 64 signed bits, while nineteen digits can pass 9223372036854775807.
// So a limit of 19 refuses even "1".
const decimal_case decimal_cases[] = {
    {"0", 1, 0},
    {"0042", 4, 42},
    {"12345", 4, std::nullopt},  // one digit more than allowed
    {"999999999999999999", 18, 999999999999999999},
    {"1", 19, std::nullopt},  // more digits than always fit are never allowed
    {"", 4, std::nullopt},
    {" 1", 4, std::nullopt},
    {"+1", 4, std::nullopt},
    {"-1", 4, std::nullopt},
    {"1a", 4, std::nullopt},
    {"1 ", 4, std::nullopt},
};
TEST(decimal_number, takes_digits_alone_up_to_the_count) {
    for (const auto& c : decimal_cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(decimal_number(c.text, c.max_digits), c.expected);
    }
}

TEST(trim_text, removes_only_blanks_at_both_ends) {
    fixed_text<20> s("  A B  ");
    trim_text(s);
    EXPECT_EQ(s.view(), "A B");
    fixed_text<20> blanks("    ");
    trim_text(blanks);
    EXPECT_TRUE(blanks.empty());
    fixed_text<20> tab("\tA\t");
    trim_text(tab);
    EXPECT_EQ(tab.view(), "\tA\t");
}

TEST(upper_text, changes_only_a_to_z) {
    // The hyphen also ends the hex escape; a hex digit in its place would be read as part of it.
    const fixed_text<20> s("aZ9\xE9-z");
    EXPECT_EQ(upper_text(s).view(), "AZ9\xE9-Z");
}

TEST(lower_ascii, changes_only_capital_a_to_z) {
    // These include the direct neighbours of both letter ranges, where a bound wrong by one would
    // show, and a byte above 127, negative where char is signed.
    for (const char c : std::string_view("@[`{9\xC9"))
        EXPECT_EQ(lower_ascii(c), c);
    EXPECT_EQ(lower_ascii('A'), 'a');
    EXPECT_EQ(lower_ascii('Z'), 'z');
    EXPECT_EQ(lower_ascii('q'), 'q');
}

TEST(fixed_text, keeps_the_first_characters_of_a_longer_value) {
    fixed_text<3> t("abcdef");
    EXPECT_EQ(t.view(), "abc");
    // At full capacity a further character is dropped and the text stays as it was.
    t.push_back('x');
    EXPECT_EQ(t.view(), "abc");
    t.clear();
    t.append("wxyz");
    EXPECT_EQ(t.view(), "wxy");
    t.erase_front(1);
    EXPECT_EQ(t.view(), "xy");
    // Erasing more characters than are left empties the text.
    t.erase_front(5);
    EXPECT_TRUE(t.empty());
}

}  // namespace
}  // namespace konvert
