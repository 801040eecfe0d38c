// Collecting the move words of a move text: the split into words, which
// words are kept, where the move text ends, and the games that cannot be
// read whole.
#include "pgn/move_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include "pgn/tag_section.h"
#include "support/pgn_source.h"

namespace konvert {
namespace {

struct collected {
    std::string words;
    bool omitted       = false;
    omit_reason reason = omit_reason::none;
    std::string console;
    std::string carried;  // the line handed to the next tag section, "-" for none
};

// Reads `text` as the move text of a game whose tags have been read.
collected collect(std::string_view text) {
    test::pgn_source source(text);
    pgn_line_reader lines;
    word_marks marks;
    lines.enter_game();
    game_record game;
    clear_game(game);
    move_words words;
    collecting_sink sink;
    collect_move_words(source.file, lines, marks, {}, game, words, sink);
    EXPECT_FALSE(lines.in_game()) << "the move text ends the game";
    std::string_view carried;
    return {test::join_words(words), game.omitted, game.reason, sink.lines,
            lines.take_carried_line(carried) ? std::string(carried) : "-"};
}

struct words_case {
    std::string_view name;
    std::string_view move_text;
    std::string_view expected;
};
void PrintTo(const words_case& c, std::ostream* os) {
    *os << c.name;
}

const words_case words_cases[] = {
    {"four_moves", "1. e4 e5 2. Nf3 Nc6 1-0\n", "e4 e5 Nf3 Nc6"},
    {"zero_castling_reads_as_o", "1. 0-0 0-0-0 2. O-O *\n", "O-O O-O-O O-O"},
    {"number_glued_to_move", "1.e4 e5 2.Nf3 *\n", "e4 e5 Nf3"},
    {"black_move_number_with_blank", "12. Nf3 {c} 12... Nc6 13. Bb5 *\n", "Nf3 Nc6 Bb5"},
    {"black_move_number_glued", "1. e4 1...e5 2. Nf3 *\n", "e4 e5 Nf3"},
    {"commas_are_no_words", "1. e4, e5, 2. Nf3,Nc6 *\n", "e4 e5 Nf3 Nc6"},
    {"numbers_nags_and_marks_dropped", "1. e4! $1 e5 ?? 2. Nf3 += Nc6 +- $14 1-0\n",
     "e4! e5 Nf3 Nc6"},
    {"word_cut_to_8", "1. Nbd2xe4!!!? *\n", "Nbd2xe4!"},
    {"en_passant_mark_falls_apart", "1. e4 d5 2. e5 f5 3. exf6 e.p. Nf6 *\n",
     "e4 d5 e5 f5 exf6 e Nf6"},
    {"final_period_stays_with_its_word", "1. e4 e5 2. Nf3.\nNc6 *\n", "e4 e5 Nf3. Nc6"},
    {"move_number_ending_a_line", "1. e4 e5 2.\nNf3 *\n", "e4 e5 Nf3"},
    {"moves_across_lines", "1. e4\n\ne5\n  2. Nf3\n*\n", "e4 e5 Nf3"},

    // The end of the move text.
    {"white_wins_ends", "1. e4 1-0 e5\n", "e4"},
    {"black_wins_ends", "1. e4 0-1 e5\n", "e4"},
    {"draw_ends", "1. e4 1/2-1/2 e5\n", "e4"},
    {"unknown_result_ends", "1. e4 * e5\n", "e4"},
    {"result_on_next_line", "1. e4\n1-0\n2. d4\n", "e4"},
    {"result_only", "1-0\n", ""},
    {"input_ends_without_result", "1. e4 e5", "e4 e5"},
    {"empty_input", "", ""},

    // Comments and variations are gone before the words are split.
    {"clock_comments", "1. e4 {[%clk 0:03:00]} 1... e5 {[%clk 0:02:59]} 2. Nf3 1-0\n", "e4 e5 Nf3"},
    {"variations_with_comments",
     "1. e4 (1. d4 d5 2. c4) 1... e5 (1... c5 {Sicilian (ok)}) 2. Nf3 *\n", "e4 e5 Nf3"},
    {"bracket_inside_comment_across_lines", "1. e4 {see\n[this] line} e5 1-0\n", "e4 e5"},
};

class move_words_of : public testing::TestWithParam<words_case> {};

TEST_P(move_words_of, move_text) {
    const collected got = collect(GetParam().move_text);
    EXPECT_EQ(got.words, GetParam().expected);
    EXPECT_FALSE(got.omitted);
    EXPECT_EQ(got.console, "");
    EXPECT_EQ(got.carried, "-");
}

INSTANTIATE_TEST_SUITE_P(collect_move_words, move_words_of, testing::ValuesIn(words_cases),
                         [](const testing::TestParamInfo<words_case>& p) {
                             return std::string(p.param.name);
                         });

// A "[" anywhere in the line ends the move text at once, before the words
// ahead of it, and the line goes on to the next tag section.
TEST(move_text_end, bracket_ends_at_once_and_carries_the_line) {
    const struct {
        std::string_view move_text, words, carried;
    } cases[] = {
        {"1. e4 e5\n[Event \"next\"]\n", "e4 e5", "[Event \"next\"]"},
        {"1. e4 e5\n  [Event \"next\"]  \n", "e4 e5", "[Event \"next\"]"},
        {"1. e4 e5 2. Nf3 [x\n2. Nf3 *\n", "", "1. e4 e5 2. Nf3 [x"},
        {"1. e4 e5 2. Nf3 [x\n", "", "1. e4 e5 2. Nf3 [x"},
        {"1. e4\n2. d4 d5 [x\n", "e4", "2. d4 d5 [x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move_text);
        const collected got = collect(c.move_text);
        EXPECT_EQ(got.words, c.words);
        EXPECT_EQ(got.carried, c.carried);
    }
}

std::string repeated_words(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += i % 2 == 0 ? "Nf3 " : "Nf6 ";
    return text;
}

TEST(move_text_limits, more_words_than_the_list_holds_omit_the_game) {
    for (const int count : {max_move_words, max_move_words + 1}) {
        SCOPED_TRACE(count);
        // Numbers between the words are not move words and do not count.
        const collected got = collect("1. 2. 3. " + repeated_words(count) + "1-0\n");
        const bool too_long = count > max_move_words;
        EXPECT_EQ(got.omitted, too_long);
        EXPECT_EQ(got.reason, too_long ? omit_reason::too_many_words : omit_reason::none);
        EXPECT_EQ(got.console, too_long ? "  Game too long!!\n" : "");
        EXPECT_EQ(got.words, repeated_words(max_move_words).substr(0, 4 * max_move_words - 1));
    }
}

// A line held whole gives all its words; one more character cuts it, and a
// game whose move text holds a cut line is omitted, never read with words
// missing. The blanks make the line long without making words.
TEST(move_text_limits, cut_line_omits_the_game) {
    for (const std::size_t length : {max_line_length, max_line_length + 1}) {
        SCOPED_TRACE(length);
        std::string line = "1. e4 ";
        line += std::string(length - line.size() - 6, ' ');
        line += "e5 1-0";
        ASSERT_EQ(line.size(), length);
        const collected got = collect(line + "\n");
        const bool cut      = length > max_line_length;
        EXPECT_EQ(got.omitted, cut);
        EXPECT_EQ(got.reason, cut ? omit_reason::cut_line : omit_reason::none);
        EXPECT_EQ(got.console, cut ? "  Line too long!!\n" : "");
        if (!cut) {
            EXPECT_EQ(got.words, "e4 e5");
        }
    }
}

TEST(move_text_limits, long_comment_is_no_long_line) {
    const collected got = collect("1. e4 {" + std::string(2 * max_line_length, 'x') + "} e5 ("
                                  + std::string(2 * max_line_length, 'y') + ") 2. Nf3 1-0\n");
    EXPECT_EQ(got.words, "e4 e5 Nf3");
    EXPECT_FALSE(got.omitted);
}

TEST(move_text_limits, cut_line_ending_the_move_text_does_not_omit) {
    // The next game's tag line is not part of this move text.
    const collected got =
        collect("1. e4 e5\n[Event \"" + std::string(max_line_length, 'x') + "\"]\n");
    EXPECT_EQ(got.words, "e4 e5");
    EXPECT_FALSE(got.omitted);
}

TEST(result_word, holds_a_result_anywhere) {
    const std::pair<std::string_view, bool> cases[] = {
        {"1-0", true},   {"0-1", true},   {"1/2-1/2", true}, {"1/2", true}, {"*", true},
        {"Qxf7*", true}, {"(1-0)", true}, {"1-", false},     {"e4", false}, {"O-O", false},
    };
    for (const auto& [word, expected] : cases) {
        SCOPED_TRACE(word);
        EXPECT_EQ(is_result_word(word), expected);
    }
}

// The word loop looks at whole lines at once. Here it is checked against
// the rules applied one word at a time, through next_word: the words kept,
// the omissions and their console lines, where the move text ends and what
// is carried to the next game, over whole files of games.
void collect_word_by_word(buffered_file& pgn, pgn_line_reader& lines, word_marks&,
                          std::string_view first_line, game_record& game, move_words& words,
                          line_sink& sink) {
    move_line line{first_line, lines.line_cut(), first_line.find('[') != std::string_view::npos};
    const auto omit = [&](omit_reason reason, std::string_view message) {
        if (!game.omitted) {
            game.omitted = true;
            game.reason  = reason;
            sink.write_line(message);
        }
    };
    for (;;) {
        const std::string_view word = next_word(pgn, lines, line);
        if (line.has_bracket) {
            lines.carry_line(line.rest);
            break;
        }
        if (word.empty() || is_result_word(word))
            break;
        if (line.cut)
            omit(omit_reason::cut_line, "  Line too long!!");
        line.rest.remove_prefix(std::min(word.size() + 1, line.rest.size()));
        if (game.omitted || !is_move_word(word))
            continue;
        if (words.count == max_move_words) {
            omit(omit_reason::too_many_words, "  Game too long!!");
            continue;
        }
        move_word& stored = words.words[static_cast<std::size_t>(++words.count)];
        stored.clear();
        for (std::size_t i = 0; i < word.size() && !stored.full(); ++i)
            stored.push_back(word[i] == '0' ? 'O' : word[i]);
    }
    lines.leave_game();
}

// Every game of the text, read with the given move-text collector, one line
// each, then the messages.
template <typename Collect>
std::string read_games(std::string_view text, std::size_t line_capacity, Collect collect) {
    test::pgn_source source(text);
    pgn_line_reader lines(line_capacity);
    word_marks marks(line_capacity);
    game_record game;
    move_words words;
    collecting_sink sink;
    std::string out;
    for (int games = 0; !lines.ended() && games < 10000; ++games) {
        clear_game(game);
        words.count                        = 0;
        const std::string_view first_moves = read_tag_section(source.file, lines, game);
        collect(source.file, lines, marks, first_moves, game, words, sink);
        out += test::describe_game(game, words) + "\n";
    }
    return out + sink.lines;
}

// Random move texts from pieces that meet every rule of the split: move
// numbers glued to moves or not, the separators in runs, results and words
// that only look like them, "0" castling, words and separator runs longer
// than 64 characters, lines that end in a separator, lines of 63 to 65 and
// 127 to 129 characters, "[" in a move text, comments.
std::string random_games(std::mt19937& random, int games) {
    static const std::string_view pieces[] = {
        "12.",         "12...",   "7.",          "101.",       "Nf3",
        "exd5",        "O-O",     "0-0-0",       "e8=Q+",      "Qxf7#",
        "a4",          "1-0",     "0-1",         "1/2-1/2",    "*",
        "1-",          "-",       "/",           "1/",         "$1",
        "!?",          "+-",      "0",           "10.",        "e.p.",
        "Nbd2xe4!!!?", " ",       " ",           " ",          "  ",
        ".",           ",",       "...",         " . ",        "\n",
        "\r\n",        "\n\n",    "{a comment}", "(1. d4 d5)", "{[%clk 0:01:00]}",
        "[x",          ";rest\n",
    };
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> length(60, 140);
    std::string text;
    for (int g = 0; g < games; ++g) {
        text += "[Event \"e" + std::to_string(g) + "\"]\n";
        if (percent(random) < 50)
            text += "\n";
        const int count = percent(random) < 5 ? 1200 : percent(random);
        for (int i = 0; i < count; ++i) {
            const int kind = percent(random);
            if (kind < 3) {
                // A long word, with or without special characters.
                std::string word(static_cast<std::size_t>(length(random)), 'a');
                if (percent(random) < 50)
                    word[word.size() / 2] = percent(random) < 50 ? '0' : '-';
                text += " " + word + " ";
            } else if (kind < 5) {
                text += std::string(static_cast<std::size_t>(length(random)), ' ');
            } else if (kind < 8) {
                // A line of a length near a multiple of 64, ending as it may.
                const std::size_t size = 64 * (1 + percent(random) % 2) - 1 + percent(random) % 3;
                std::string line;
                while (line.size() < size)
                    line +=
                        std::string(pieces[pick(random) % 12]) + (percent(random) < 80 ? " " : ".");
                line.resize(size);
                text += "\n" + line + "\n";
            } else {
                text += pieces[pick(random)];
                if (percent(random) < 70)
                    text += ' ';
            }
        }
        if (percent(random) < 80)
            text += percent(random) < 50 ? " 1-0\n" : "\n*\n";
    }
    return text;
}

TEST(move_text_cross_check, equals_the_word_by_word_rules_over_random_games) {
    const std::uint32_t seed = 20261222;
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const std::string text = random_games(random, 12);
        // A small line buffer cuts the longer lines.
        for (const std::size_t capacity : {max_line_length, std::size_t{100}}) {
            SCOPED_TRACE(capacity);
            EXPECT_EQ(read_games(text, capacity, collect_move_words),
                      read_games(text, capacity, collect_word_by_word));
        }
    }
}

TEST(move_text_cross_check, equals_the_word_by_word_rules_on_line_edges) {
    // Words and separators at the places where the line's rows change entry.
    const std::string cases[] = {
        std::string(63, 'a') + ".",
        std::string(63, 'a') + "..",
        std::string(62, 'a') + ". e4",
        std::string(64, 'a') + ".",
        std::string(64, 'a') + " e4 0-0",
        std::string(63, ' ') + "e4 1-0",
        std::string(64, '.') + "e4.",
        std::string(127, 'b') + ".",
        std::string(128, 'b') + "0 " + std::string(70, 'c') + "-",
        "e4." + std::string(125, ' ') + "d5,",
        "1.",
        "...",
        "e",
        "0",
        "e4 1-0.",
        "1-0-",
        std::string(200, '0'),
    };
    for (const std::string& line : cases) {
        SCOPED_TRACE(line);
        const std::string text = "[Event \"e\"]\n" + line + "\nNf3 *\n";
        EXPECT_EQ(read_games(text, max_line_length, collect_move_words),
                  read_games(text, max_line_length, collect_word_by_word));
    }
}

}  // namespace
}  // namespace konvert
