// Reading games one after another: where one game ends and the next begins,
// the end of the input, the report of a comment never closed, and the real
// corpus.
#include "pgn/game_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "pgn/pgn_line_reader.h"
#include "support/pgn_source.h"

namespace konvert {
namespace {

struct read_result {
    std::string games;  // one described game per read_game_text call, each ending in "\n"
    std::string console;
    std::vector<int> word_counts;
    std::vector<bool> omitted;
};

// Calls read_game_text as the game loop does: until the input has ended.
read_result read_games(buffered_file& pgn, pgn_reader& reader, std::size_t max_calls = 100) {
    static game_record game;  // large: kept off the stack
    move_words words;
    read_result out;
    collecting_sink sink;
    while (!input_ended(reader) && max_calls-- != 0) {
        read_game_text(pgn, reader, game, words, sink);
        out.games += test::describe_game(game, words) + "\n";
        out.word_counts.push_back(words.count);
        out.omitted.push_back(game.omitted);
    }
    EXPECT_TRUE(input_ended(reader)) << "the reading did not come to an end";
    report_open_comment(reader, sink);
    out.console = sink.lines;
    return out;
}

struct games_case {
    std::string_view name;
    std::string_view input;
    std::string_view games;
    std::string_view console = "";
};
void PrintTo(const games_case& c, std::ostream* os) {
    *os << c.name;
}

const games_case games_cases[] = {
    {"two_games_and_the_empty_rest",
     "[Event \"A\"]\n[White \"W\"]\n\n1. e4 e5 1-0\n\n[Event \"B\"]\n\n1. d4 d5 0-1\n",
     "event=A white=W : e4 e5\nevent=B : d4 d5\n : \n"},
    {"game_without_result_keeps_next_event",
     "[Event \"A\"]\n\n1. e4 e5\n\n[Event \"B\"]\n[Site \"S\"]\n\n1. d4 *\n",
     "event=A : e4 e5\nevent=B site=S : d4\n : \n"},
    {"tags_and_result_only", "[Event \"A\"]\n\n1-0\n", "event=A : \n : \n"},
    {"last_game_without_result_or_line_break", "[Event \"A\"]\n\n1. e4 e5", "event=A : e4 e5\n"},
    {"last_line_with_result_without_line_break", "[Event \"A\"]\n1. e4 1-0", "event=A : e4\n : \n"},
    {"empty_input", "", " : \n"},
    {"game_without_tags_is_skipped", "1. f4 e5 *\n\n[Event \"A\"]\n1. e4 *\n",
     "event=A : e4\n : \n"},
    {"comment_after_result_closes_between_games",
     "[Event \"A\"]\n1. e4 1-0 {won\non time}\n[Event \"B\"]\n1. d4 *\n",
     "event=A : e4\nevent=B : d4\n : \n"},
    {"comments_before_and_between_tags",
     "{collection note}\n[Event \"A\"]\n{note}\n[Site \"S\"]\n\n{Opening (comment)}\n1. e4 e5 *\n",
     "event=A site=S : e4 e5\n : \n"},
    {"prose_after_game_without_result",
     "[Site \"X\"]\n1. d4 d5 2. Bxc6+\n\n#663\nDiscovering the purpose.\n\n[Site \"Y\"]\n1. e4 *\n",
     "site=X : d4 d5 Bxc6+\nsite=Y : e4\n : \n"},
    {"result_tag_is_not_the_result_word", "[Result \"1-0\"]\n1. e4 e5\n[Result \"0-1\"]\n1. d4 *\n",
     "result=1-0 : e4 e5\nresult=0-1 : d4\n : \n"},

    // A comment or variation that never closes takes the rest of the input
    // with it; the end of the input names the game in which it opened.
    {"comment_never_closed",
     "[Event \"A\"]\n1. e4 *\n[Event \"B\"]\n1. e4 {oops\n[Event \"C\"]\n1. d4 *\n",
     "event=A : e4\nevent=B : e4\n", "  Comment opened in game 2 never closed\n"},
    {"variation_never_closed", "[Event \"A\"]\n1. e4 (1. d4 {a} \n[Event \"B\"]\n1. d4 *\n",
     "event=A : e4\n", "  Variation opened in game 1 never closed\n"},
    {"comment_inside_variation_never_closed", "[Event \"A\"]\n1. e4 (1. d4 {a\n", "event=A : e4\n",
     "  Variation opened in game 1 never closed\n"},
};

class game_reading : public testing::TestWithParam<games_case> {};

TEST_P(game_reading, reads_games_in_order) {
    for (const std::int32_t capacity : {3, 10000}) {
        SCOPED_TRACE(capacity);
        test::pgn_source source(GetParam().input, capacity);
        pgn_reader reader;
        const read_result got = read_games(source.file, reader);
        EXPECT_EQ(got.games, GetParam().games);
        EXPECT_EQ(got.console, GetParam().console);
    }
}

INSTANTIATE_TEST_SUITE_P(read_game_text, game_reading, testing::ValuesIn(games_cases),
                         [](const testing::TestParamInfo<games_case>& p) {
                             return std::string(p.param.name);
                         });

TEST(game_reading_limits, game_too_long_leaves_next_game_unharmed) {
    std::string text = "[Event \"A\"]\n\n";
    for (int i = 0; i <= max_move_words; ++i)
        text += std::to_string(i / 2 + 1) + (i % 2 == 0 ? ". Nf3 " : "... Nf6\n");
    text += "1-0\n\n[Event \"B\"]\n1. e4 *\n";
    test::pgn_source source(text);
    pgn_reader reader;
    const read_result got = read_games(source.file, reader);
    ASSERT_EQ(got.word_counts.size(), 3U);
    EXPECT_TRUE(got.omitted[0]);
    EXPECT_EQ(got.word_counts[0], max_move_words);
    EXPECT_EQ(got.games.substr(got.games.find('\n') + 1), "event=B : e4\n : \n");
    EXPECT_EQ(got.console, "  Game too long!!\n");
}

TEST(game_reading_limits, cut_line_omits_only_its_game) {
    const std::string text = "[Event \"A\"]\n1. e4 " + std::string(max_line_length, ' ')
                             + "e5 1-0\n[Event \"B\"]\n1. d4 *\n";
    test::pgn_source source(text);
    pgn_reader reader;
    const read_result got = read_games(source.file, reader);
    ASSERT_EQ(got.omitted.size(), 3U);
    EXPECT_TRUE(got.omitted[0]);
    EXPECT_EQ(got.games.substr(got.games.find('\n') + 1), "event=B : d4\n : \n");
    EXPECT_EQ(got.console, "  Line too long!!\n");
}

// A game the reading omitted is not played: its console line is the
// reading's only one, and no move is stored for it.
TEST(read_pgn_game, plays_only_games_read_whole) {
    std::string text = "[Event \"A\"]\n1. e4 e5 2. Nf3 Nc6 1-0\n[Event \"B\"]\n";
    for (int i = 0; i <= max_move_words; ++i)
        text += i % 2 == 0 ? "Nf3 " : "Nf6 ";
    text += "1-0\n";
    test::pgn_source source(text);
    pgn_reader reader;
    static game_record game;
    move_words words;
    collecting_sink sink;

    read_pgn_game(source.file, reader, game, words, sink, nullptr);
    EXPECT_FALSE(game.omitted);
    ASSERT_EQ(game.half_moves, 4);
    EXPECT_EQ(game.moves[1].view(), "Pe2e4");
    EXPECT_EQ(game.moves[4].view(), "Nb8c6");

    read_pgn_game(source.file, reader, game, words, sink, nullptr);
    EXPECT_TRUE(game.omitted);
    EXPECT_EQ(game.reason, omit_reason::too_many_words);
    EXPECT_EQ(game.half_moves, 0);
    EXPECT_EQ(sink.lines, "  Game too long!!\n");
}

TEST(report_open_comment, says_nothing_before_the_input_ended) {
    // The game ends at its result word, with the comment after it still open.
    test::pgn_source source("[Event \"A\"]\n1. e4 1-0 {open\n[Event \"B\"]\n");
    pgn_reader reader;
    static game_record game;
    move_words words;
    collecting_sink sink;
    read_game_text(source.file, reader, game, words, sink);
    ASSERT_FALSE(input_ended(reader));
    report_open_comment(reader, sink);
    EXPECT_EQ(sink.lines, "");
}

// The real corpus, when it is present: every file is read to its end, each
// game is found, and each word list has the length the file's own PlyCount
// tags give.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        if (end != 0)
            lines.push_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

struct corpus_expectations {
    std::size_t games = 0;
    std::vector<int> ply_counts;  // empty unless every game has one
};

// A game starts at each tag line named like the file's first tag line; a
// file of tag lines only is one tag section that the input's end leaves
// without moves, so no game. PlyCount gives the length of the word list
// unless games start from set-up positions.
corpus_expectations expectations_for(const std::string& bytes) {
    std::vector<std::string_view> lines = split_lines(bytes);
    if (!lines.empty() && lines.front().starts_with("\xEF\xBB\xBF"))
        lines.front().remove_prefix(3);
    corpus_expectations e;
    const auto tag_line  = std::find_if(lines.begin(), lines.end(),
                                        [](std::string_view l) { return l.starts_with('['); });
    const bool tags_only = std::all_of(lines.begin(), lines.end(), [](std::string_view l) {
        return l.starts_with('[') || l.find_first_not_of(' ') == std::string_view::npos;
    });
    if (tag_line == lines.end() || tags_only)
        return e;
    const std::string_view first_tag = tag_line->substr(0, tag_line->find(' ') + 1);
    bool set_up                      = false;
    for (const std::string_view l : lines) {
        e.games += l.starts_with(first_tag) ? 1 : 0;
        set_up = set_up || l.starts_with("[FEN ");
        if (l.starts_with("[PlyCount \""))
            e.ply_counts.push_back(std::stoi(std::string(l.substr(11))));
    }
    if (set_up || e.ply_counts.size() != e.games)
        e.ply_counts.clear();
    return e;
}

// Files whose game boundaries are damaged: a truncated game ends inside a
// comment, which then runs over the next games' tag lines.
constexpr std::string_view damaged_files[] = {
    "odd-broken-livechess-eyc-2018-truncated-games-clk.pgn",
};

TEST(corpus, every_real_file_reads_to_its_end_with_every_game) {
    const std::filesystem::path dir = std::filesystem::path(KONVERT_SHARED_DIR) / "corpus" / "real";
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "no corpus at " << dir;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".pgn")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string bytes          = test::read_file(file.string());
        const corpus_expectations expect = expectations_for(bytes);
        buffered_file pgn;
        reset_io_state();
        open_reader(pgn, file.string());
        ASSERT_FALSE(io_error);
        pgn_reader reader;
        // Each call reads at least one line, so the calls are bounded.
        const read_result got = read_games(pgn, reader, bytes.size() + 2);
        close_reader(pgn);

        // The game loop ignores the last call when it found nothing.
        std::vector<int> counts = got.word_counts;
        if (counts.back() == 0 && !got.omitted.back())
            counts.pop_back();
        const bool damaged =
            std::find(std::begin(damaged_files), std::end(damaged_files), file.filename().string())
            != std::end(damaged_files);
        if (!damaged) {
            EXPECT_EQ(counts.size(), expect.games);
        }
        EXPECT_EQ(std::count(got.omitted.begin(), got.omitted.end(), true), 0);
        EXPECT_EQ(got.console, "");
        if (!expect.ply_counts.empty()) {
            EXPECT_EQ(counts, expect.ply_counts);
        }
    }
}

}  // namespace
}  // namespace konvert
