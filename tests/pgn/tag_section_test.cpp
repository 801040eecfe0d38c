// The tag section: which field a tag name selects, how values are stored,
// the derived fields, and where the section starts and ends in a file.
#include "pgn/tag_section.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/pgn_source.h"

namespace konvert {
namespace {

// Checks the reading of PGN tags from the single line up to the whole section. Rows of tag lines
// go through store_tag_line, and smaller tests cover the lookup of names, the test for a first tag
// line and the derived fields. Further rows run read_tag_section over a complete input and check
// the header, the pending line it returns and the state of the line reader. The last test joins
// the two levels: a line read inside a section must fill the same fields as that line stored
// alone. Headers are compared as one text from describe_header, so a field filled by mistake shows
// up too.
struct tag_case {
    std::string_view name;
    std::string_view lines;  // trimmed tag lines, one per "\n", read in order
    std::string_view expected;
};
// GoogleTest finds this function through the namespace of its argument, so it must stay beside the
// type. It makes failures show the row name instead of the raw bytes of the struct.
void PrintTo(const tag_case& c, std::ostream* os) {
    *os << c.name;
}

// Rows that repeat a tag set a value first, to show whether the second line empties it or leaves
// it alone. The 16-bit rows work out as 70000 - 65536 = 4464, $ffff = 65535 read as -1, and -65535
// + 65536 = 1. The value 2147483648 is one more than a signed 32-bit number can hold, so the
// earlier 2500 stays.
const tag_case tag_cases[] = {
    // The slot is the one in which the name's first occurrence in the
    // table begins.
    {"event", "[Event \"Open\"]", "event=Open"},
    {"name_case_is_ignored", "[eVeNt \"Open\"]", "event=Open"},
    {"whiteelo_selects_white_elo", "[Whiteelo \"2500\"]", "white_elo=2500"},
    {"blackelo", "[BlackElo \"2400\"]", "black_elo=2400"},
    {"title_selects_white_title", "[Title \"gm\"]", "white_title=GM"},
    {"elo_selects_white_elo", "[Elo \"2400\"]", "white_elo=2400"},
    {"e_selects_event", "[E \"x\"]", "event=x"},
    {"t_selects_event", "[T \"x\"]", "event=x"},
    {"name_across_two_slots", "[TitleBlack \"im\"]", "white_title=IM"},
    {"no_blank_gives_empty_name_and_event", "[White\"Tal\"]", "event=Tal"},
    {"names_not_in_table_are_skipped",
     "[ECO \"B20\"]\n[EventDate \"2020\"]\n[Annotator \"x\"]\n[FEN \"8/8 w - - 0 1\"]", ""},
    {"name_longer_than_table",
     "[EVENTEVENTEVENTEVENTEVENTEVENTEVENTEVENTEVENTEVENTEVENTEVENTEVENTEVENTEVENTEVENTEVENTEVE"
     "NTEVENTEVENTEVENTEVENTEVENT \"x\"]",
     ""},

    // Values.
    {"value_between_first_two_quotes", "[Site \"a\" \"b\"]", "site=a"},
    {"value_without_closing_quote_is_empty", "[Event \"x\"]\n[Event \"open]", ""},
    {"value_cut_at_first_close_bracket", "[Event \"x\"]\n[Event \"a]b\"]", ""},
    {"line_without_close_bracket_is_event_with_empty_value", "[Event \"x\"]\n[Event \"x\"", ""},
    {"question_mark_empties_text", "[White \"Tal\"]\n[White \"Fischer?\"]", ""},
    {"white_cut_to_25", "[White \"abcdefghijklmnopqrstuvwxyz0123\"]",
     "white=abcdefghijklmnopqrstuvwxy"},
    {"event_and_site_cut_to_20",
     "[Event \"abcdefghijklmnopqrstuvw\"]\n[Site \"12345678901234567890x\"]",
     "event=abcdefghijklmnopqrst site=12345678901234567890"},
    {"last_value_wins", "[Black \"a\"]\n[Black \"b\"]", "black=b"},

    // DATE takes the part before the first period, ROUND the whole value.
    {"date_full", "[Date \"1992.11.04\"]", "year=1992"},
    {"date_unknown_month", "[Date \"1992.??.??\"]", "year=1992"},
    {"date_unknown_year", "[Date \"????.??.??\"]", ""},
    {"date_without_period", "[Date \"1992\"]", ""},
    {"round", "[Round \"3\"]", "round=3"},
    {"round_negative", "[Round \"-1\"]", "round=-1"},
    {"round_with_plus", "[Round \"+5\"]", "round=5"},
    {"round_not_a_number", "[Round \"3.1\"]\n[Round \"?\"]\n[Round \"-\"]", ""},

    // Numbers: leading blanks, sign, "$" hex, 32-bit range, low 16 bits.
    {"elo_leading_blanks", "[WhiteElo \"  2500\"]", "white_elo=2500"},
    {"elo_trailing_blank_is_no_number", "[WhiteElo \"2500 \"]", ""},
    {"elo_hex", "[BlackElo \"$A\"]", "black_elo=10"},
    {"elo_low_16_bits", "[WhiteElo \"70000\"]\n[BlackElo \"$ffff\"]",
     "white_elo=4464 black_elo=-1"},
    {"elo_negative_low_16_bits", "[WhiteElo \"-65535\"]", "white_elo=1"},
    {"elo_beyond_32_bits_keeps_earlier", "[WhiteElo \"2500\"]\n[WhiteElo \"2147483648\"]",
     "white_elo=2500"},
    {"elo_not_a_number_keeps_earlier", "[BlackElo \"2400\"]\n[BlackElo \"abc\"]\n[BlackElo \"?\"]",
     "black_elo=2400"},

    // RESULT maps to one of four texts.
    {"result_white", "[Result \"1-0\"]", "result=1-0"},
    {"result_black", "[Result \"0-1\"]", "result=0-1"},
    {"result_draw", "[Result \"1/2-1/2\"]", "result=1/2"},
    {"result_unknown", "[Result \"*\"]", "result= L "},
    {"result_question", "[Result \"?\"]", "result= L "},
    {"result_empty", "[Result \"\"]", "result= L "},

    // Titles are upper-cased and cut to 3.
    {"titles", "[WhiteTitle \"gm\"]\n[BlackTitle \"cand\"]", "white_title=GM black_title=CAN"},
    {"title_question", "[WhiteTitle \"?\"]", ""},
};

class tag_line : public testing::TestWithParam<tag_case> {};

// The record is cleared once, before the first line, so that later lines of a row meet the fields
// left by earlier ones.
TEST_P(tag_line, fills_the_selected_field) {
    game_record game;
    clear_game(game);
    std::string_view rest = GetParam().lines;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        store_tag_line(rest.substr(0, end), game);
        // The last line has no break after it and must use up the whole rest; npos + 1 would wrap
        // to 0, remove nothing and repeat the line without end.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    EXPECT_EQ(test::describe_header(game), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(store_tag_line, tag_line, testing::ValuesIn(tag_cases),
                         [](const testing::TestParamInfo<tag_case>& p) {
                             return std::string(p.param.name);
                         });

// A name's slot is remembered once looked up: whatever other names were
// looked up in between, every name selects the same field each time.
TEST(tag_line_names, select_the_same_field_in_any_order) {
    std::vector<std::string> names = {"Event", "Site",       "Date",     "Round",     "White",
                                      "Black", "Result",     "WhiteElo", "Elo",       "E",
                                      "Title", "TitleBlack", "ECO",      "EventDate", "eLo"};
    // Adds 200 invented names to the 15 above, so that many other lookups lie between the first
    // and second use of a name.
    for (int i = 0; i < 200; ++i)
        names.push_back("Tag" + std::to_string(i));
    // The value 12 is both a text and a number, so text fields and rating fields can take it and
    // the selected field becomes visible.
    const auto describe = [](const std::string& name) {
        game_record game;
        clear_game(game);
        store_tag_line("[" + name + " \"12\"]", game);
        return test::describe_header(game);
    };
    std::vector<std::string> first;
    for (const std::string& name : names)
        first.push_back(describe(name));
    // Fixed answers for "Event", "Elo" and "EventDate". Without them a lookup that is wrong in the
    // same way both times would pass.
    EXPECT_EQ(first[0], "event=12");
    EXPECT_EQ(first[8], "white_elo=12");
    EXPECT_EQ(first[13], "");
    // Second pass, backwards, so that names meet a different history. The index is compared before
    // it is lowered, so the body sees the last index down to 0 without an unsigned value going
    // below zero.
    for (std::size_t i = names.size(); i-- > 0;)
        EXPECT_EQ(describe(names[i]), first[i]) << names[i];
}

TEST(first_tag_line, needs_bracket_quote_bracket_in_that_order) {
    // The three characters need not be neighbours or come first, and "[\"]" is the shortest line
    // that passes. In "[x] \"y\"" the only closing bracket stands before the quote, so it fails.
    const std::pair<std::string_view, bool> cases[] = {
        {"[Event \"x\"]", true}, {"junk [Event \"x\"]", true},
        {"[Event x]", false},    {"\"[x]", false},
        {"[x] \"y\"", false},    {"[\"]", true},
        {"1. e4 e5", false},     {"", false},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(is_first_tag_line(line), expected);
    }
}

TEST(derive_tag_fields, source_and_players) {
    struct derived_case {
        std::string_view white, black, event, site, players, source;
    };
    const std::string_view a25 = "AAAAAAAAAAAAAAAAAAAAAAAAA";
    const std::string_view b25 = "BBBBBBBBBBBBBBBBBBBBBBBBB";
    // The source is the event, or the site if the event is empty. An empty white name keeps the
    // separator, while an empty black name drops it. Two names of 25 characters would need 25 + 3
    // + 25 = 53, which is more than players holds, so the end of the black name is lost.
    const derived_case cases[] = {
        {"Tal", "Botvinnik", "WCh", "Moscow", "Tal - Botvinnik", "WCh"},
        {"", "Botvinnik", "", "Moscow", " - Botvinnik", "Moscow"},
        {"Tal", "", "", "", "Tal", ""},
        {a25, b25, "", "", "AAAAAAAAAAAAAAAAAAAAAAAAA - BBBBBBBBBBBBBBBBBB", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.white) + "/" + std::string(c.black));
        game_record game;
        clear_game(game);
        // The fields are set directly, so this test depends on derive_tag_fields and not on the
        // parsing of tag lines.
        game.white = c.white;
        game.black = c.black;
        game.event = c.event;
        game.site  = c.site;
        derive_tag_fields(game);
        EXPECT_EQ(game.players.view(), c.players);
        EXPECT_EQ(game.source.view(), c.source);
    }
}

struct section_case {
    std::string_view name;
    std::string_view input;
    std::string_view header;
    // The first line after the section that is not a tag, without its comments; empty if the input
    // ends before such a line.
    std::string_view pending;
};
void PrintTo(const section_case& c, std::ostream* os) {
    *os << c.name;
}

// In "1. e4   e5" the three blanks are the ones that stood around the two removed comments; they
// are not merged. The line with "Game 3:" before its bracket starts the section but fills no
// field, so only black appears in the header.
const section_case section_cases[] = {
    {"input_ends_before_any_tag", "1. e4 e5 1-0\nsome text\n", "", ""},
    {"text_before_first_tag_line_skipped", "prose\n1. e4\n[Event \"x\"]\n\n1. d4 *\n", "event=x",
     "1. d4 *"},
    {"last_line_without_break_is_a_tag", "[Event \"x\"]\n[Site \"y\"]", "event=x site=y", ""},
    {"pending_line_loses_its_comments", "[Event \"x\"]\n1. e4 {c} (1. d4) e5 ; z\n", "event=x",
     "1. e4   e5"},
    {"comment_line_between_tags", "[Event \"x\"]\n{a note}\n[Site \"y\"]\n1. e4\n",
     "event=x site=y", "1. e4"},
    {"blank_line_between_tags", "[Event \"x\"]\n   \n[Site \"y\"]\n1. e4\n", "event=x site=y",
     "1. e4"},
    {"pregame_comment_on_lines_of_its_own",
     "[Event \"x\"]\n\n{Before the game,\n[some] thoughts}\n 1. e4 e5\n", "event=x", "1. e4 e5"},
    {"tag_values_lose_special_characters", "[Event \"Open (Rapid); A\"]\n1. e4\n",
     "event=Open Rapid A", "1. e4"},
    {"first_tag_line_after_text_on_its_line", "Game 3: [White \"Tal\"]\n[Black \"Bo\"]\n1. e4\n",
     "black=Bo", "1. e4"},
    {"every_line_starting_with_bracket_continues", "[Event \"x\"]\n[%evp 1,2]\n[Site \"y\"]\ne4\n",
     "event=x site=y", "e4"},
};

class tag_section : public testing::TestWithParam<section_case> {};

// The section is read first, since the header and the reader's state checked afterwards are its
// results.
TEST_P(tag_section, fills_header_and_hands_on_the_pending_line) {
    const section_case& c = GetParam();
    test::pgn_source source(c.input);
    pgn_line_reader lines;
    game_record game;
    clear_game(game);
    EXPECT_EQ(read_tag_section(source.file, lines, game), c.pending);
    EXPECT_EQ(test::describe_header(game), c.header);
    // An empty expected header stands for "no section found". That holds for these rows, where the
    // one with an empty header has no tag line; a row whose tags fill no field would need a column
    // of its own.
    EXPECT_EQ(lines.in_game(), !c.header.empty());
}

INSTANTIATE_TEST_SUITE_P(read_tag_section, tag_section, testing::ValuesIn(section_cases),
                         [](const testing::TestParamInfo<section_case>& p) {
                             return std::string(p.param.name);
                         });

TEST(tag_section_carried_line, is_looked_at_before_a_fresh_line) {
    test::pgn_source source("[Site \"y\"]\n1. e4\n");
    pgn_line_reader lines;
    // The leading blanks show that a carried line need not begin with its bracket to open the
    // section.
    const std::string carried = "  [Event \"x\"]";
    // Must come before read_tag_section, which looks at the carried line first: event comes from
    // here and site from the file.
    lines.carry_line(carried);
    game_record game;
    clear_game(game);
    EXPECT_EQ(read_tag_section(source.file, lines, game), "1. e4");
    EXPECT_EQ(test::describe_header(game), "event=x site=y");
    std::string_view left;
    // The carried line has been used up by the section and must not be handed out a second time.
    EXPECT_FALSE(lines.take_carried_line(left));
}

// The tag lines of a file are read from the line buffer, short ones in one
// look. Every tag line, read that way inside a tag section, must fill the
// fields as store_tag_line does with the line alone.
std::string header_of_section(const std::string& line) {
    // The line under test stands second, so it is read with the section already open, and the move
    // line after it ends the section. The line must start with a bracket, or it would itself
    // become the pending line and fail the check below.
    test::pgn_source source("[Site \"s\"]\n" + line + "\n1. e4\n");
    pgn_line_reader lines;
    game_record game;
    clear_game(game);
    EXPECT_EQ(read_tag_section(source.file, lines, game), "1. e4");
    return test::describe_header(game);
}

// The same steps without a file: site first, then the line, then the derived fields. The order
// counts, because a line with a Site tag has to replace the "s".
std::string header_of_lines(const std::string& line) {
    game_record game;
    clear_game(game);
    store_tag_line("[Site \"s\"]", game);
    store_tag_line(line, game);
    derive_tag_fields(game);
    return test::describe_header(game);
}

TEST(tag_line_cross_check, section_agrees_with_the_line_alone) {
    std::vector<std::string> lines;
    for (const tag_case& c : tag_cases) {
        std::string_view rest = c.lines;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            lines.emplace_back(rest.substr(0, end));
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
    }
    // Lines at the edges of the format: missing blanks, empty brackets, text after the bracket,
    // and long names and values. The runs of 52, 53 and 54 characters give three neighbouring
    // lengths, so a different treatment from some length on would show. The \xe9 puts a byte
    // outside ASCII into a name, and the blank after it also ends the escape.
    const std::string more[] = {
        "[Event\"x\"]",  // no blank in the inner text
        "[ Event \"x\"]",
        "[Event  \"x\" ]",
        "[Event \"x\"]junk \"y\"",
        "[]",
        "[ ]",
        "[Event]",
        "[Event ]\"x\"",
        "[Event \"a\"b\"]",
        "[WhiteTitleBlackTitle \"x\"]",  // 20 characters: no short name
        "[WHITEELO \"2400\"]",
        "[whiteelo \"2400\"]",
        "[Whiteelo\xe9 \"2400\"]",
        "[" + std::string(70, 'E') + " \"x\"]",
        "[Event \"" + std::string(53, 'x') + "\"]",  // 64 characters
        "[Event \"" + std::string(54, 'x') + "\"]",  // 65 characters
        "[Event \"" + std::string(52, 'x') + "\"]",
        "[Site \"" + std::string(50, 'y') + "?\"]",
    };
    lines.insert(lines.end(), std::begin(more), std::end(more));

    // Random lines from the characters that decide the parts, and names
    // from the table in any case.
    constexpr std::uint32_t seed = 20261222;
    // Puts the seed into the message of a failure, next to the line itself.
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const std::string_view names[] = {"Event",    "site",   "DATE",       "Round",      "White",
                                      "Black",    "Result", "WhiteTitle", "blacktitle", "WhiteElo",
                                      "BlackElo", "Elo",    "E",          "ECO",        "Whit"};
    // The blank stands twice in this text and is therefore drawn twice as often as the other
    // characters.
    constexpr std::string_view alphabet = "[]\"  ?aE.1-/2$xW";
    // Both bounds are inclusive, hence the - 1. The standard fixes the numbers of mt19937 but not
    // how a distribution uses them, so another standard library may build other lines from the
    // same seed.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<std::size_t> name(0, std::size(names) - 1);
    std::uniform_int_distribution<int> length(0, 70);
    for (int i = 0; i < 800; ++i) {
        // The opening bracket is fixed because header_of_section needs a line that continues the
        // section.
        std::string line = "[";
        // Two lines in three start with a known name and an opening quote, so that many reach the
        // handling of values; the rest are random from the second character on.
        if (i % 3 != 0)
            line += std::string(names[name(random)]) + " \"";
        for (int n = length(random); n > 0; --n)
            line += alphabet[pick(random)];
        if (i % 2 == 0)
            line += "\"]";
        // store_tag_line is given trimmed lines in this test, so random blanks at the end are
        // taken off. The opening bracket stays, so the line does not become empty.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        lines.push_back(line);
    }
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        // Neither side is a fixed answer: the check is agreement, and the rows above pin down what
        // the values should be.
        EXPECT_EQ(header_of_section(line), header_of_lines(line));
    }
}

}  // namespace
}  // namespace konvert
