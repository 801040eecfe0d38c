// Finding where a game most likely starts in the middle of a PGN file, and
// what the reader records about where lines and games start.
#include "pgn/game_boundary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "pgn/game_reader.h"
#include "pgn/game_record.h"
#include "pgn/pgn_line_reader.h"
#include "support/temp_dir.h"

namespace konvert {
namespace {

using test::temp_dir;
using test::write_file;

constexpr std::int64_t none = no_game_boundary;

struct boundary_case {
    const char* name;
    std::string text;
    std::int64_t from;
    std::int64_t limit;
    std::int64_t expected;  // an offset into `text`, or none
};
void PrintTo(const boundary_case& c, std::ostream* os) {
    *os << c.name;
}

const std::string game_a = "[Event \"A\"]\n[White \"a\"]\n\n1. e4 e5 1-0\n\n";  // 43 bytes
const std::string game_b = "[Event \"B\"]\n[White \"b\"]\n\n1. d4 d5 0-1\n\n";
const auto a_len         = static_cast<std::int64_t>(game_a.size());

std::vector<boundary_case> boundary_cases() {
    const std::string long_text(5000, 'x');
    return {
        {"the_next_game_after_a_move_text", game_a + game_b, 1, 1000, a_len},
        {"a_line_starting_at_from_counts", game_a + game_b, a_len, 1000, a_len},
        {"from_one_past_a_line_start_skips_it", game_a + game_b, a_len + 1, 1000, none},
        {"not_a_later_tag_line_of_the_same_section", game_a + game_b, 12, 1000, a_len},
        {"crlf_line_ends", "[Event \"A\"]\r\n\r\n1. e4 1-0\r\n\r\n[Event \"B\"]\r\n\r\n1. d4 *\r\n",
         1, 1000, 28},
        {"blank_lines_between_do_not_hide_the_move_text", "1. e4 1-0\n   \n\n  \n[Event \"B\"]\n",
         1, 1000, 18},
        {"a_tag_line_with_leading_blanks_is_a_tag_line_before",
         "1. e4 1-0\n  [Site \"x\"]\n[Event \"B\"]\n", 1, 1000, none},
        {"a_tag_line_needs_a_quote_before_its_first_bracket",
         "1-0\n[Event B]\n1-0\n[Event] \"B\"\n1-0\n[Event \"B\"]\n", 1, 1000, 34},
        {"a_candidate_must_start_before_the_limit", game_a + game_b, 1, a_len, none},
        {"a_candidate_starting_just_before_the_limit_is_read_to_its_end", game_a + game_b, 1,
         a_len + 1, a_len},
        {"nothing_but_move_text", "1. e4 e5 2. Nf3 Nc6 *\n1. d4 *\n", 1, 1000, none},
        {"only_blanks_since_the_start_of_the_text", "\n\n  \n[Event \"A\"]\n", 1, 1000, 5},
        {"the_line_before_starts_beyond_the_look_back", long_text + "\n[Event \"A\"]\n", 1, 100000,
         none},
        {"the_line_before_within_the_look_back",
         "1-0\n" + std::string(4000, ' ') + "\n[Event \"A\"]\n", 1, 100000, 4005},
        // Blanks alone before a line: it counts when the look-back reaches
        // back to the start of the text.
        {"only_blanks_back_to_the_edge_of_the_look_back",
         std::string(boundary_look_back - 1, ' ') + "\n[Event \"A\"]\n", 1, 100000,
         boundary_look_back},
        {"only_blanks_one_past_the_look_back",
         std::string(boundary_look_back, ' ') + "\n[Event \"A\"]\n", 1, 100000, none},
        {"a_last_line_without_a_line_end", "1-0\n[Event \"A\"]", 1, 1000, 4},
        {"a_cut_off_tag_line_at_the_end", "1-0\n[Event \"A", 1, 1000, none},
    };
}

class game_boundary : public testing::TestWithParam<boundary_case> {};

TEST_P(game_boundary, is_the_first_likely_game_start) {
    const boundary_case& c = GetParam();
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    // The text starts 2 bytes into the file, as after a skipped part.
    const std::string path = dir / "games.pgn";
    ASSERT_TRUE(write_file(path, "@@" + c.text));
    reset_io_state();
    buffered_file source;
    source.capacity = 7;  // lines cross refills
    open_reader(source, path);
    file_window scan;
    scan.attach(source, 2);
    EXPECT_EQ(find_game_boundary(scan, c.from, c.limit), c.expected);
    // The answer does not depend on where the scan starts, as long as the
    // line itself is within reach.
    if (c.expected != none && c.expected > 1) {
        EXPECT_EQ(find_game_boundary(scan, c.expected - 1, c.limit), c.expected);
    }
    EXPECT_FALSE(io_failure.failed);
    close_reader(source);
}

// A read that fails finds no boundary and is no failed transfer of the run:
// the reading of the part itself meets the failure and reports it.
TEST(game_boundary_failure, finds_none_and_records_no_failure) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir / "games.pgn", game_a + game_b));
    reset_io_state();
    buffered_file source;
    open_reader(source, dir / "games.pgn");
    file_window scan;
    scan.attach(source, 0);
    close_reader(source);
    EXPECT_EQ(find_game_boundary(scan, 1, 1000), none);
    EXPECT_FALSE(io_failure.failed);
    EXPECT_FALSE(io_error);
}

INSTANTIATE_TEST_SUITE_P(pgn, game_boundary, testing::ValuesIn(boundary_cases()),
                         [](const testing::TestParamInfo<boundary_case>& p) {
                             return std::string(p.param.name);
                         });

// The rule written out literally over the whole text: the first line start at
// or after `from` and before `limit` whose line is "[", a quote, then a "]",
// behind a last line of text (within the look-back) that does not start with
// "[" after its blanks, or behind nothing but blanks since the text's start.
std::int64_t literal_boundary(const std::string& t, std::int64_t from, std::int64_t limit) {
    const auto line_end = [](char c) { return c == '\r' || c == '\n'; };
    const auto n        = static_cast<std::int64_t>(t.size());
    for (std::int64_t s = from; s < limit && s < n; ++s) {
        if (s > 0 && !line_end(t[static_cast<std::size_t>(s - 1)]))
            continue;
        if (t[static_cast<std::size_t>(s)] != '[')
            continue;
        std::int64_t e = s;
        while (e < n && !line_end(t[static_cast<std::size_t>(e)]))
            ++e;
        const std::string line =
            t.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s));
        const auto quote = line.find('"');
        if (quote == std::string::npos || line.find(']') < quote
            || line.find(']', quote) == std::string::npos)
            continue;
        const std::int64_t first = s < boundary_look_back ? 0 : s - boundary_look_back;
        std::int64_t i           = s - 1;
        while (
            i >= first
            && (line_end(t[static_cast<std::size_t>(i)]) || t[static_cast<std::size_t>(i)] == ' '))
            --i;
        if (i < first) {
            if (first == 0)
                return s;
            continue;
        }
        while (i >= first && !line_end(t[static_cast<std::size_t>(i)]))
            --i;
        if (i < first && first != 0)
            continue;
        std::size_t j = static_cast<std::size_t>(i + 1);
        while (t[j] == ' ')
            ++j;
        if (t[j] != '[')
            return s;
    }
    return none;
}

// Random texts of the lines that matter (tag lines, lines of blanks, lines
// that start with blanks, move text, lines longer than the look-back, every
// line end) against the literal rule, from random places, across refills.
TEST(game_boundary_model, agrees_with_the_literal_rule_on_random_texts) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::uint64_t seed = 12345;
    const auto next    = [&seed](std::uint64_t bound) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return (seed >> 33) % bound;
    };
    const char* pieces[] = {"[Event \"A\"]",
                            "[Event B]",
                            "[White \"x\"] z",
                            "  [Site \"y\"]",
                            "1. e4 e5 1-0",
                            "",
                            "   ",
                            "[\"]",
                            "]\"[",
                            "  1-0",
                            "[a\"b"};
    const char* ends[]   = {"\n", "\r\n", "\r", "\n\n"};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const auto lines = 1 + next(40);
        for (std::uint64_t k = 0; k < lines; ++k) {
            if (next(12) == 0)
                text.append(static_cast<std::size_t>(3000 + next(3000)), next(2) ? ' ' : 'x');
            else
                text.append(pieces[next(std::size(pieces))]);
            text.append(ends[next(std::size(ends))]);
        }
        const std::string path = dir / "random.pgn";
        ASSERT_TRUE(write_file(path, "@@" + text));
        reset_io_state();
        buffered_file source;
        source.capacity = next(2) ? 7 : file_buffer_size;
        open_reader(source, path);
        file_window scan;
        scan.attach(source, 2);
        for (int probe = 0; probe < 4; ++probe) {
            const auto size = static_cast<std::int64_t>(text.size());
            const auto from = static_cast<std::int64_t>(next(static_cast<std::uint64_t>(size) + 1));
            const auto limit =
                from + static_cast<std::int64_t>(next(static_cast<std::uint64_t>(size) + 2));
            ASSERT_EQ(find_game_boundary(scan, from, limit), literal_boundary(text, from, limit))
                << "round " << round << ", from " << from << ", limit " << limit;
        }
        close_reader(source);

        // The scanner of a text read once finds every place the rule finds,
        // whatever the pieces it is given.
        std::vector<std::int64_t> expected, got;
        for (std::int64_t s = 0; s < static_cast<std::int64_t>(text.size()); ++s)
            if (literal_boundary(text, s, s + 1) == s)
                expected.push_back(s);
        boundary_scanner scanner;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t piece = std::min<std::size_t>(1 + next(300), text.size() - at);
            scanner.scan(
                bytes + at, piece,
                [](void* list, std::int64_t place) {
                    static_cast<std::vector<std::int64_t>*>(list)->push_back(place);
                },
                &got);
            at += piece;
        }
        ASSERT_EQ(got, expected) << "round " << round;
    }
}

// The scanner of a text read once draws the same line at the edge of the
// look-back behind blanks alone.
TEST(boundary_scanner, takes_only_blanks_back_to_the_edge_of_the_look_back) {
    for (const int blanks : {boundary_look_back - 1, boundary_look_back}) {
        const std::string text =
            std::string(static_cast<std::size_t>(blanks), ' ') + "\n[Event \"A\"]\n";
        std::vector<std::int64_t> got;
        boundary_scanner scanner;
        scanner.scan(
            reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
            [](void* list, std::int64_t place) {
                static_cast<std::vector<std::int64_t>*>(list)->push_back(place);
            },
            &got);
        const std::vector<std::int64_t> expected = blanks < boundary_look_back
                                                       ? std::vector<std::int64_t>{blanks + 1}
                                                       : std::vector<std::int64_t>{};
        EXPECT_EQ(got, expected) << blanks << " blanks";
    }
}

// The reader notes where each game's first tag line starts and whether it
// started outside comments and variations: the parallel run compares these
// with the boundaries.
TEST(game_start, is_the_first_tag_lines_offset_and_state) {
    const std::string text = "junk\n" + game_a
                             + "[Event \"C\"]\n\n1. e4 {open\n[Event \"D\"]\n} 1-0\n"
                             + "[Event \"F\"]\n\n1. d4\n[Event \"E\"]\n\n1. c4 1-0 {x\n"
                             + "} [Event \"G\"]\n\n1. Nf3 *\n";
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir / "games.pgn", text));
    reset_io_state();
    buffered_file f;
    open_reader(f, dir / "games.pgn");
    pgn_reader reader;
    game_record game;
    move_words words;
    null_sink sink;
    struct expected_start {
        std::int64_t offset;
        bool plain;
    };
    const auto at = [&](const char* line) { return static_cast<std::int64_t>(text.find(line)); };
    // D lies in the comment of C. E follows a move text without a result
    // word: it is carried from that move text into the next tag section. G's
    // line starts inside the comment opened behind E's result.
    const expected_start starts[] = {{5, true},
                                     {at("[Event \"C\""), true},
                                     {at("[Event \"F\""), true},
                                     {at("[Event \"E\""), true},
                                     {at("} [Event \"G\""), false},
                                     {-1, true}};
    for (const expected_start& e : starts) {
        read_game_text(f, reader, game, words, sink);
        EXPECT_EQ(reader.lines().game_start(), e.offset);
        if (e.offset != -1) {
            EXPECT_EQ(reader.lines().game_start_plain(), e.plain);
        }
    }
    EXPECT_TRUE(input_ended(reader));
    close_reader(f);
}

}  // namespace
}  // namespace konvert
