// The line reader: line ends, comments, variations and recognition by line,
// read through buffers of several capacities so that a refill falls between
// any two bytes.
#include "pgn/pgn_line_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "support/pgn_source.h"

namespace konvert {
namespace {

// 1, 2, 3 and 7 put a refill inside every run the scanner copies or skips;
// 10000 is the capacity of a real run.
const std::int32_t buffer_capacities[] = {1, 2, 3, 7, 10000};

// Every line the reader delivers, each followed by "|", then "#" once the
// end was reported.
std::string read_all_lines(buffered_file& f, pgn_line_reader& state) {
    std::string out;
    std::string_view line;
    while (state.read_line(f, line))
        out += std::string(line) + "|";
    return out + "#";
}

struct line_case {
    std::string_view name;
    std::string_view input;
    bool in_game;  // inside a game lines are classified; between games recognition is off
    std::string_view expected;
    bool brace_open_before = false;
};

const line_case line_cases[] = {
    // Line ends and empty input.
    {"cr", "a\rb\r", true, "a|b|#"},
    {"lf", "a\nb\n", true, "a|b|#"},
    {"crlf", "a\r\nb\r\n", true, "a|b|#"},
    {"lfcr", "a\n\rb\n\r", true, "a|b|#"},
    {"mixed_line_ends", "a\r\nb\nc\rd\n\re\n", true, "a|b|c|d|e|#"},
    {"blank_lines_only", "\n\r\n\r\r\n\n", true, "#"},
    {"empty_file", "", true, "#"},
    {"last_line_without_break", "a\nb", true, "a|b|#"},
    {"blanks_are_text", "  \n x \n", true, "  | x |#"},
    {"control_bytes_are_text", "a\tb\x01\xff\n", false, "a\tb\x01\xff|#"},

    // Recognition on: comments and variations removed.
    {"brace_comment_in_line", "1. e4 {best by test} e5", true, "1. e4  e5|#"},
    {"variation_and_semicolon", "1. e4 (1. d4 d5) e5 ; a comment", true, "1. e4  e5 |#"},
    {"line_of_only_a_comment_yields_no_line", "{only}\n1. d4\n", true, "1. d4|#"},
    {"brace_across_lines", "1. e4 {a\nb\nc} e5\n", true, "1. e4 | e5|#"},
    {"braces_do_not_nest", "e4 {a {b} c} e5\n", true, "e4  c e5|#"},
    {"semicolon_ends_at_line_end", "e4 ; x y\ne5\n", true, "e4 |e5|#"},
    {"semicolon_rest_opens_variation", "e4 ; x (y\ne5 ) e6\n", true, "e4 | e6|#"},
    {"semicolon_rest_opens_brace", "e4 ; see {\nhidden\n} e5\n", true, "e4 | e5|#"},
    {"semicolon_rest_closes_variation", "e4 (d4\nd5 ; ) e6\ne5\n", true, "e4 |e5|#"},
    {"nested_variations", "e4 (d4 (c4) d5) e5\n", true, "e4  e5|#"},
    {"nested_variations_across_lines", "e4 (d4\n(c4\n)\nd5) e5\n", true, "e4 | e5|#"},
    {"comment_in_variation_holds_parentheses", "22. Nf3 (22... Nd5 {Maroczy).}) 23. Qe2\n", true,
     "22. Nf3  23. Qe2|#"},
    {"comment_in_variation_across_lines", "e4 (d4 {a)\n)b} d5) e5\n", true, "e4 | e5|#"},
    {"stray_close_parenthesis_is_dropped", "e4 ) e5 (x) e6\n", true, "e4  e5  e6|#"},
    {"stray_close_brace_is_dropped", "e4 } e5\n", true, "e4  e5|#"},

    // Inside a game a line whose first non-blank is "[" is read with
    // recognition off; every other line with it on.
    {"tag_line_keeps_its_text", "[Event \"Open (Rapid); {x}\"]\n", true,
     "[Event \"Open Rapid x\"]|#"},
    {"tag_line_after_blanks", "  [Event \"a (b)\"]\n", true, "  [Event \"a b\"]|#"},
    {"clock_comment_in_first_move_line", "1. e4 {[%clk 0:03:00]} 1... e5\n", true,
     "1. e4  1... e5|#"},
    {"bracket_later_in_line_is_no_tag_line", "e4 [x] {c} e5\n", true, "e4 [x]  e5|#"},
    {"line_starting_in_comment_is_read_with_recognition", "e4 {a\n[b] c} (d) e5\n", true,
     "e4 |  e5|#"},
    {"comment_line_between_tags", "[A \"1\"]\n{note}\n[B \"2\"]\n", true, "[A \"1\"]|[B \"2\"]|#"},

    // A UTF-8 byte order mark is skipped at the very start of the file only;
    // a part of one there, and a whole one anywhere else, is text.
    {"byte_order_mark_before_tag_line", "\xEF\xBB\xBF[Event \"a\"]\n", false, "[Event \"a\"]|#"},
    {"byte_order_mark_then_tag_line_is_classified_as_tag", "\xEF\xBB\xBF[A \"(b)\"]\n", true,
     "[A \"b\"]|#"},
    {"byte_order_mark_alone_on_first_line", "\xEF\xBB\xBF\r\n\r\nx\n", false, "x|#"},
    {"byte_order_mark_only", "\xEF\xBB\xBF", false, "#"},
    {"second_byte_order_mark_is_text", "\xEF\xBB\xBF\xEF\xBB\xBFx\n", false, "\xEF\xBB\xBFx|#"},
    {"byte_order_mark_after_first_line_is_text", "a\n\xEF\xBB\xBFy\n", false, "a|\xEF\xBB\xBFy|#"},
    {"part_of_a_byte_order_mark_is_text", "\xEF\xBBx\n", false, "\xEF\xBBx|#"},
    {"part_of_a_byte_order_mark_at_the_end", "\xEF\xBB", false, "\xEF\xBB|#"},
    {"part_of_a_byte_order_mark_starts_a_move_line", "\xEF\xBB(v) e4\n", true, "\xEF\xBB e4|#"},

    // Between games recognition is off: the special characters are dropped.
    {"between_games_specials_dropped", "1. e4 {c} (v) ; x\n", false, "1. e4 c v  x|#"},
    {"between_games_open_comment_still_closes", "rest}\n[Event \"a (b)\"]\n", false,
     "[Event \"a b\"]|#", true},
};

void PrintTo(const line_case& c, std::ostream* os) {
    *os << c.name;
}

class line_reader : public testing::TestWithParam<std::tuple<line_case, std::int32_t>> {};

TEST_P(line_reader, delivers_the_expected_lines) {
    const auto& [c, capacity] = GetParam();
    test::pgn_source source(c.input, capacity);
    pgn_line_reader state;
    if (c.in_game)
        state.enter_game();
    state.take_over({.in_brace_comment = c.brace_open_before});
    EXPECT_EQ(read_all_lines(source.file, state), c.expected);
    EXPECT_TRUE(state.ended());
    std::string_view line = "stale";
    EXPECT_FALSE(state.read_line(source.file, line)) << "the end stays reported";
    EXPECT_TRUE(line.empty());
}

INSTANTIATE_TEST_SUITE_P(cases, line_reader,
                         testing::Combine(testing::ValuesIn(line_cases),
                                          testing::ValuesIn(buffer_capacities)),
                         [](const testing::TestParamInfo<line_reader::ParamType>& p) {
                             return std::string(std::get<0>(p.param).name) + "_buffer"
                                    + std::to_string(std::get<1>(p.param));
                         });

// The numbers of the lines delivered: a carriage return and a line feed in
// either order are one line end, any other two are two; a refill between the
// two halves of a pair changes nothing.
struct numbered_case {
    std::string_view name;
    std::string_view input;
    std::string_view numbers;  // of each line delivered, each followed by " "
};

const numbered_case numbered_cases[] = {
    {"lf", "a\nb\nc", "1 2 3 "},
    {"cr_lf", "a\r\nb\r\nc", "1 2 3 "},
    {"lf_cr", "a\n\rb\n\rc", "1 2 3 "},
    {"cr", "a\rb\rc", "1 2 3 "},
    {"blank_lines_cr_lf", "a\r\n\r\n\r\nb", "1 4 "},
    {"two_lf", "a\n\nb", "1 3 "},
    {"two_cr", "a\r\rb", "1 3 "},
    {"cr_lf_cr", "a\r\n\rb", "1 3 "},
    {"lf_cr_lf", "a\n\r\nb", "1 3 "},
    {"mixed", "a\nb\r\nc\rd\n\re", "1 2 3 4 5 "},
    {"leading_blank_lines", "\r\n\na", "3 "},
    {"escape_line_counts", "%x\r\na\n% y\nb", "2 4 "},
    {"comment_across_lines", "a {x\r\ny\r\n} b\r\nc", "1 3 4 "},
    {"line_of_only_a_comment", "a\n{x}\nb", "1 3 "},
    {"byte_order_mark", "\xEF\xBB\xBF\na\nb", "2 3 "},
};

void PrintTo(const numbered_case& c, std::ostream* os) {
    *os << c.name;
}

class line_numbers : public testing::TestWithParam<std::tuple<numbered_case, std::int32_t>> {};

TEST_P(line_numbers, count_every_kind_of_line_end_once) {
    const auto& [c, capacity] = GetParam();
    test::pgn_source source(c.input, capacity);
    pgn_line_reader state;
    state.enter_game();
    std::string numbers;
    std::string_view line;
    while (state.read_line(source.file, line))
        numbers += std::to_string(state.line_number()) + " ";
    EXPECT_EQ(numbers, c.numbers);
}

INSTANTIATE_TEST_SUITE_P(cases, line_numbers,
                         testing::Combine(testing::ValuesIn(numbered_cases),
                                          testing::ValuesIn(buffer_capacities)),
                         [](const testing::TestParamInfo<line_numbers::ParamType>& p) {
                             return std::string(std::get<0>(p.param).name) + "_buffer"
                                    + std::to_string(std::get<1>(p.param));
                         });

TEST(line_numbers, the_first_tag_line_of_a_game_keeps_its_number) {
    test::pgn_source source("\r\n[Event \"a\"]\r\n[Site \"b\"]\r\n", 7);
    pgn_line_reader state;
    std::string_view line;
    ASSERT_TRUE(state.read_line(source.file, line));
    state.enter_game();
    ASSERT_TRUE(state.read_line(source.file, line));
    EXPECT_EQ(state.line_number(), 3);
    EXPECT_EQ(state.game_start_line(), 2);
}

// The state that outlives the lines: what is still open at the end, and the
// number of the game in which it opened.
TEST(line_reader_state, remembers_where_comment_and_variation_opened) {
    test::pgn_source source("e4 (d4\nd5 {x\ny\n");
    pgn_line_reader state;
    for (int game = 1; game <= 3; ++game)
        state.start_game();
    state.enter_game();
    std::string_view line;
    ASSERT_TRUE(state.read_line(source.file, line));
    state.start_game();
    EXPECT_EQ(read_all_lines(source.file, state), "#");
    const open_text open = state.left_open();
    EXPECT_TRUE(open.ended);
    EXPECT_EQ(open.variation_depth, 1);
    EXPECT_EQ(open.variation_game, 3);
    EXPECT_TRUE(open.in_brace_comment);
    EXPECT_EQ(open.comment_game, 4);
}

// Lines longer than the buffer holds are cut, the rest of the line is read
// and dropped, and the next line is whole again.
TEST(line_reader_cut, keeps_capacity_characters_and_marks_the_line) {
    for (const std::int32_t capacity : buffer_capacities) {
        SCOPED_TRACE(capacity);
        test::pgn_source source("abcdefgh\nabcdefghi (x)\nab {c} cd ef gh ij\nxy", capacity);
        pgn_line_reader state(8);
        state.enter_game();
        std::string_view line;
        const std::pair<std::string_view, bool> expected[] = {
            {"abcdefgh", false}, {"abcdefgh", true}, {"ab  cd e", true}, {"xy", false}};
        for (const auto& [text, cut] : expected) {
            ASSERT_TRUE(state.read_line(source.file, line));
            EXPECT_EQ(line, text);
            EXPECT_EQ(state.line_cut(), cut) << text;
        }
        EXPECT_FALSE(state.read_line(source.file, line));
    }
}

TEST(line_reader_cut, full_size_line_is_held_whole_and_one_more_byte_cuts_it) {
    for (const std::size_t length : {max_line_length, max_line_length + 1}) {
        SCOPED_TRACE(length);
        test::pgn_source source(std::string(length, 'x') + "\nnext\n");
        pgn_line_reader state;
        std::string_view line;
        ASSERT_TRUE(state.read_line(source.file, line));
        EXPECT_EQ(line.size(), max_line_length);
        EXPECT_EQ(state.line_cut(), length > max_line_length);
        ASSERT_TRUE(state.read_line(source.file, line));
        EXPECT_EQ(line, "next");
        EXPECT_FALSE(state.line_cut());
    }
}

// A byte-by-byte model of the reader, straight from the rules, to compare
// the scanning reader with on random input.
struct model_reader {
    std::string_view input;
    std::size_t capacity;
    // The reader's flags, as the rules name them.
    struct {
        bool in_game                 = false;
        bool comments_active         = false;
        bool in_brace_comment        = false;
        bool in_line_comment         = false;
        std::int64_t variation_depth = 0;
        bool ended                   = false;
    } state;
    std::size_t pos = 0;
    // Where the line last read starts, and whether it starts outside any
    // comment and variation.
    std::size_t line_offset = 0;
    bool line_plain         = true;

    bool read(std::string& line, bool& cut) {
        line.clear();
        cut = false;
        while (!state.ended) {
            while (pos < input.size() && (input[pos] == '\r' || input[pos] == '\n'))
                ++pos;
            if (pos == input.size()) {
                state.ended = true;
                break;
            }
            // An escape line, "%" first outside a brace comment, is no text.
            if (!state.in_brace_comment && input[pos] == '%') {
                while (pos < input.size() && input[pos] != '\r' && input[pos] != '\n')
                    ++pos;
                continue;
            }
            line_offset           = pos;
            line_plain            = !state.in_brace_comment && state.variation_depth == 0;
            state.in_line_comment = false;
            bool classify         = false;
            if (state.in_brace_comment || state.variation_depth > 0)
                state.comments_active = true;
            else if (!state.in_game)
                state.comments_active = false;
            else
                classify = true;
            for (; pos < input.size(); ++pos) {
                const char c = input[pos];
                if (c == '\r' || c == '\n') {
                    // The line end of a line of blanks is its first other byte.
                    if (classify)
                        state.comments_active = true;
                    ++pos;
                    break;
                }
                if (classify && c != ' ') {
                    state.comments_active = c != '[';
                    classify              = false;
                }
                const bool special = std::string_view("(){};").find(c) != std::string_view::npos;
                const bool plain =
                    !state.in_brace_comment && state.variation_depth == 0 && !state.in_line_comment;
                if (!special) {
                    if (plain && line.size() < capacity)
                        line += c;
                    else if (plain)
                        cut = true;
                    continue;
                }
                if (!state.comments_active)
                    continue;
                if (state.in_brace_comment) {
                    state.in_brace_comment = c != '}';
                    continue;
                }
                if (c == '{')
                    state.in_brace_comment = true;
                else if (c == '(')
                    ++state.variation_depth;
                else if (c == ')' && state.variation_depth > 0)
                    --state.variation_depth;
                else if (c == ';')
                    state.in_line_comment = true;
            }
            if (!line.empty())
                return true;
            cut = false;
        }
        return false;
    }
};

// The line ends before `offset`, each carriage return and line feed one,
// except the second of a pair of the two.
std::int64_t lines_before(std::string_view input, std::size_t offset) {
    std::int64_t count = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        const char c = input[i];
        if (c != '\r' && c != '\n')
            continue;
        ++count;
        const char other = c == '\r' ? '\n' : '\r';
        if (i + 1 < offset && input[i + 1] == other)
            ++i;
    }
    return count;
}

// Reads the input with the scanning reader and the model side by side.
void compare_with_model(const std::string& input, bool in_game, bool brace_open,
                        std::size_t line_limit, std::int32_t capacity) {
    model_reader model{input, line_limit, {}};
    model.state.in_game          = in_game;
    model.state.in_brace_comment = brace_open;
    test::pgn_source source(input, capacity);
    pgn_line_reader state(line_limit);
    if (in_game)
        state.enter_game();
    state.take_over({.in_brace_comment = brace_open});

    std::string expected;
    bool expected_cut = false;
    std::string_view line;
    for (;;) {
        const bool model_found = model.read(expected, expected_cut);
        const bool found       = state.read_line(source.file, line);
        ASSERT_EQ(found, model_found);
        if (!found)
            break;
        ASSERT_EQ(line, expected);
        ASSERT_EQ(state.line_cut(), expected_cut);
        // What the parallel run relies on, and the recognition of the line.
        ASSERT_EQ(state.line_offset(), static_cast<std::int64_t>(model.line_offset));
        ASSERT_EQ(state.line_number(), lines_before(input, model.line_offset) + 1);
        ASSERT_EQ(state.line_plain(), model.line_plain);
        ASSERT_EQ(state.comments_active(), model.state.comments_active);
    }
    EXPECT_EQ(state.left_open().in_brace_comment, model.state.in_brace_comment);
    EXPECT_EQ(state.left_open().variation_depth, model.state.variation_depth);
}

// Random inputs from an alphabet weighted towards the bytes that change the
// state, read with the state and the buffer sizes varied from round to round.
struct random_lines_case {
    const char* name;
    std::uint32_t seed;
    std::string_view alphabet;
    int longest;  // characters of an input at most
    int rounds;
    int brace_every;  // rounds r with r % brace_every == 1 start inside a comment
    int cut_every;    // rounds r with r % cut_every == 0 cut lines at `cut_length`
    std::size_t cut_length;
    std::vector<std::int32_t> capacities;  // file buffer sizes, taken in turn
};

std::ostream& operator<<(std::ostream& out, const random_lines_case& c) {
    return out << c.name;
}

class line_reader_random : public testing::TestWithParam<random_lines_case> {};

TEST_P(line_reader_random, agrees_with_byte_by_byte_reading) {
    const random_lines_case& c = GetParam();
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    std::mt19937 random(c.seed);
    std::uniform_int_distribution<std::size_t> pick(0, c.alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, c.longest);
    for (int round = 0; round < c.rounds; ++round) {
        std::string input;
        for (int n = length(random); n > 0; --n)
            input += c.alphabet[pick(random)];
        SCOPED_TRACE("round " + std::to_string(round) + " input \"" + input + "\"");
        compare_with_model(input, round % 2 == 0, round % c.brace_every == 1,
                           round % c.cut_every == 0 ? c.cut_length : max_line_length,
                           c.capacities[static_cast<std::size_t>(round) % c.capacities.size()]);
    }
}

// "plain_lines": mostly lines without special characters, which the reader
// takes in one step when the whole line is in the file buffer: lines across
// a refill, lines at the line buffer's capacity, lines after a comment that
// stays open.
INSTANTIATE_TEST_SUITE_P(
    line_reader_model, line_reader_random,
    testing::Values(
        random_lines_case{
            "scanning", 20261222, "ab  [[\"(){};%\r\n\n", 120, 400, 5, 3, 5, {1, 2, 3, 7, 10000}},
        random_lines_case{"plain_lines",
                          20261223,
                          "abcde1. xyz [[\"  \r\n\n\r\n{}%",
                          400,
                          300,
                          7,
                          4,
                          6,
                          {7, 64, 10000}}),
    [](const testing::TestParamInfo<random_lines_case>& p) { return p.param.name; });

}  // namespace
}  // namespace konvert
