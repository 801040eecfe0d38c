// Hostile and broken PGN input through the real binary: whatever the bytes,
// the run ends with exit code 0, the counts the progress line shows, the
// messages the input calls for, a sound database, the input untouched and no
// file written that was not asked for; and one job gives what many give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "g30/g30_layout.h"
#include "support/database_check.h"

namespace konvert::test {
namespace {

using namespace std::string_literals;

const std::string bom = "\xEF\xBB\xBF";

// A game with only the tags given (`tags` holds whole tag lines) and the
// move text `moves`.
std::string game_with(const std::string& tags, const std::string& moves) {
    return tags + "\n" + moves + "\n\n";
}

std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// Knights out and back: every four half-moves the initial position again, so
// any count of half-moves is legal.
std::string knight_dance(int half_moves) {
    static const char* const words[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    std::string out;
    for (int i = 0; i < half_moves; ++i) {
        if (i % 2 == 0)
            out += std::to_string(i / 2 + 1) + ". ";
        out += words[i % 4];
        out += i % 8 == 7 ? "\n" : " ";
    }
    return out + "*";
}

std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    for (char& c : out)
        c = static_cast<char>(rng() & 0xFF);
    return out;
}

// Two games (a brace comment across lines in the first) with every line
// ended by `end`.
std::string with_line_ends(const std::string& end) {
    return "[Event \"A\"]" + end + "[White \"W\"]" + end + end + "1. e4 {a comment" + end
           + "across lines} e5 2. Nf3 *" + end + end + "[Event \"B\"]" + end + end
           + "1. d4 d5 1/2-1/2" + end;
}

// The same with the line ends taking turns: CR, CR LF, LF and LF CR.
std::string mixed_line_ends() {
    static const char* const ends[] = {"\r", "\r\n", "\n", "\n\r"};
    std::string out;
    std::size_t k = 0;
    for (const char c : with_line_ends("\n")) {
        if (c == '\n')
            out += ends[k++ % 4];
        else
            out += c;
    }
    return out;
}

const std::string next_game = pgn_game("Next", "Game", legal_moves);

struct hostile_case {
    const char* name;
    std::function<std::string()> make;  // the PGN file's bytes
    std::int64_t examined;              // -1: whatever the bytes give
    std::int64_t omitted;
    std::string message;  // a line the transcript holds, when not empty
    // A look at the first games decoded, when given.
    std::function<void(const database_check&)> expect = nullptr;
};

const hostile_case hostile_cases[] = {
    // Bytes that are no PGN at all.
    {"random_bytes", [] { return random_bytes(1 << 20, 1979); }, -1, -1, ""},
    {"nul_bytes", [] { return std::string(1000000, '\0'); }, 0, 0, ""},
    {"nul_bytes_in_a_name", [] { return game_with("[White \"A\0B\"]\n"s, "1. e4 *"); }, 1, 0, "",
     [](const database_check& db) { EXPECT_EQ(db.first_games[0]->white.view(), "AB"); }},
    {"empty_file", [] { return std::string(); }, 0, 0, ""},
    {"blank_lines_only", [] { return repeated("\r\n \n\n\r", 10000); }, 0, 0, ""},
    // Every line a likely game start but for the line before it: the split
    // into parts finds no place to cut (and stays as cheap as one thread).
    {"consecutive_tag_lines", [] { return repeated("[Event \"Some event\"]\n", 8 << 20 >> 5); },
     -1, -1, ""},
    {"tag_lines_between_blank_lines",
     [] { return repeated("[Event \"Some event\"]\n  \n\n", 8 << 20 >> 5); }, -1, -1, ""},

    // Lines longer than the line reader holds (1 MiB): the line is cut, the
    // rest of it read and dropped, the next game unharmed.
    {"line_of_50_mb_without_a_break", [] { return std::string(50 << 20, 'x'); }, 0, 0, ""},
    {"move_line_of_50_mb",
     [] { return game_with("[Event \"Long\"]\n", repeated("e4 e5 ", (50 << 20) / 6)) + next_game; },
     2, 1, "  Line too long!!"},
    {"tag_line_of_100_kb",
     [] { return game_with("[Event \"Event-" + std::string(100 << 10, 'y') + "\"]\n", "e4 *"); }, 1,
     0, "",
     [](const database_check& db) {
         EXPECT_EQ(db.first_games[0]->source.view(), "Event-yyyyyyyyyyyyyy");
     }},
    {"tag_values_of_10000_digits",
     [] {
         return game_with("[WhiteElo \"" + std::string(10000, '9') + "\"]\n[BlackElo \""
                              + std::string(9999, '0') + "7\"]\n[Round \"" + std::string(9999, '0')
                              + "5\"]\n",
                          "e4 *");
     },
     1, 0, "",
     [](const database_check& db) {
         const g30_game& g = *db.first_games[0];
         EXPECT_EQ(g.flags1 & flag_white_elo, 0) << "a White Elo beyond 32 bits is no number";
         EXPECT_EQ(g.black_elo, 7);
         EXPECT_EQ(g.round, 5);
     }},

    // Comments and variations that never close swallow the rest of the
    // input, and the run says where they opened.
    {"brace_comment_never_closed",
     [] {
         return pgn_game("A", "B", legal_moves) + game_with("[Event \"C\"]\n", "1. e4 { no end")
                + next_game;
     },
     2, 0, "  Comment opened in game 2 never closed"},
    {"variation_never_closed",
     [] {
         return pgn_game("A", "B", legal_moves) + game_with("[Event \"C\"]\n", "1. e4 (1. d4 d5")
                + next_game;
     },
     2, 0, "  Variation opened in game 2 never closed"},
    {"10000_variations_opened_never_closed",
     [] { return game_with("[Event \"C\"]\n", "1. e4 " + std::string(10000, '(')) + next_game; }, 1,
     0, "  Variation opened in game 1 never closed"},
    {"close_parenthesis_without_open",
     [] { return game_with("[Event \"C\"]\n", "1. e4 ) e5 2. Nf3 ) Nc6 *") + next_game; }, 2, 0, "",
     [](const database_check& db) { EXPECT_EQ(db.first_games[0]->half_moves, 4); }},
    {"10000_nested_variations",
     [] {
         return game_with("[Event \"C\"]\n", "1. e4 " + repeated("(1. d4 ", 10000)
                                                 + std::string(10000, ')') + " e5 2. Nf3 *");
     },
     1, 0, "", [](const database_check& db) { EXPECT_EQ(db.first_games[0]->half_moves, 3); }},

    // Long games: 255 half-moves is the most a record holds, the word list
    // holds 500 words.
    {"255_half_moves", [] { return game_with("[Event \"C\"]\n", knight_dance(255)); }, 1, 0, "",
     [](const database_check& db) { EXPECT_EQ(db.first_games[0]->half_moves, 255); }},
    {"256_half_moves", [] { return game_with("[Event \"C\"]\n", knight_dance(256)) + next_game; },
     2, 1, "  Game too long!!"},
    {"2000_half_moves", [] { return game_with("[Event \"C\"]\n", knight_dance(2000)) + next_game; },
     2, 1, "  Game too long!!"},

    // Line ends of every kind read alike.
    {"only_cr", [] { return with_line_ends("\r"); }, 2, 0, ""},
    {"only_lf", [] { return with_line_ends("\n"); }, 2, 0, ""},
    {"only_cr_lf", [] { return with_line_ends("\r\n"); }, 2, 0, ""},
    {"mixed_line_ends", [] { return mixed_line_ends(); }, 2, 0, ""},

    // The end of the input in the middle of a game's tags.
    {"ends_inside_the_first_tag_line", [] { return std::string("[Event \"cut"); }, 0, 0, ""},
    {"ends_inside_a_later_tag_line",
     [] { return pgn_game("A", "B", legal_moves) + "[Event \"x\"]\n[White \"cut"; }, 1, 0, ""},

    // Encodings: a byte order mark at the start is skipped; names keep the
    // low 7 bits of each byte, and bytes whose low 7 bits are 0 are left out.
    {"utf8_byte_order_mark",
     [] { return bom + game_with("[Event \"With a mark\"]\n", "1. e4 e5 *"); }, 1, 0, "",
     [](const database_check& db) { EXPECT_EQ(db.first_games[0]->source.view(), "With a mark"); }},
    {"latin1_names",
     [] { return game_with("[White \"M\xFCller, J\xF6rg \x80\"]\n[Black \"\xC5se\"]\n", "e4 *"); },
     1, 0, "",
     [](const database_check& db) {
         EXPECT_EQ(db.first_games[0]->white.view(), "M|ller, Jvrg ");
         EXPECT_EQ(db.first_games[0]->black.view(), "Ese");
     }},
    {"utf8_names",
     [] { return game_with("[White \"M\xC3\xBCller\"]\n[Black \"\xE6\x9D\x8E\"]\n", "e4 *"); }, 1,
     0, "",
     [](const database_check& db) {
         EXPECT_EQ(db.first_games[0]->white.view(), "MC<ller");
         EXPECT_EQ(db.first_games[0]->black.view(), "f\x1D\x0E");
     }},
};

void PrintTo(const hostile_case& c, std::ostream* os) {
    *os << c.name;
}

class hostile_input : public testing::TestWithParam<hostile_case> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(file_present(konvert_binary())) << "no binary at " << konvert_binary();
    }
    temp_dir dir;
};

TEST_P(hostile_input, ends_cleanly_with_a_sound_database) {
    const hostile_case& c = GetParam();
    const std::string pgn = c.make();
    ASSERT_TRUE(write_file(dir / "input.pgn", pgn));
    run_request request;
    request.args       = {"input.pgn", "db"};
    request.cwd        = dir.path();
    const run_output r = run_binary(request);

    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    std::int64_t examined, omitted;
    last_progress(r.out, examined, omitted);
    ASSERT_GE(examined, 0) << "no progress line in\n" << r.out.substr(0, 2000);
    if (c.examined >= 0) {
        EXPECT_EQ(examined, c.examined);
        EXPECT_EQ(omitted, c.omitted);
    }
    if (!c.message.empty()) {
        EXPECT_NE(r.out.find(c.message + "\n"), std::string::npos) << r.out.substr(0, 2000);
    }

    const database_check db = check_database(dir / "DB");
    EXPECT_EQ(db.problem, "");
    EXPECT_EQ(db.games, examined - omitted);
    if (c.expect && db.problem.empty()) {
        ASSERT_FALSE(db.first_games.empty());
        c.expect(db);
    }
    const int dump = g30dump_check(dir / "DB");
    if (dump >= 0) {
        EXPECT_EQ(dump, 0) << "g30dump --check finds a problem";
    }

    // The input is untouched, and nothing but the database and the log of
    // omitted games was written.
    EXPECT_TRUE(read_file(dir / "input.pgn") == pgn) << "the input changed";
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected = {"DB.G30", "DB.I30", "input.pgn"};
    if (omitted > 0)
        expected.insert(expected.begin() + 2, "input.log");
    EXPECT_EQ(files, expected);

    // One job gives the same transcript, database and log as many.
    const std::string log = read_file(dir / "input.log");
    request.args          = {"-j", "1", "input.pgn", "one"};
    const run_output one  = run_binary(request);
    EXPECT_EQ(one.exit_code, r.exit_code);
    EXPECT_TRUE(one.out == r.out) << "the transcripts differ";
    EXPECT_TRUE(read_file(dir / "ONE.I30") == read_file(dir / "DB.I30"));
    EXPECT_TRUE(read_file(dir / "ONE.G30") == read_file(dir / "DB.G30"));
    EXPECT_TRUE(read_file(dir / "input.log") == log);
}

INSTANTIATE_TEST_SUITE_P(e2e, hostile_input, testing::ValuesIn(hostile_cases),
                         [](const testing::TestParamInfo<hostile_case>& p) {
                             return std::string(p.param.name);
                         });

// The same games with other line ends give the same database, byte for byte.
TEST(hostile_line_ends, every_kind_gives_the_same_database) {
    std::string first;
    for (const std::string end : {"\n", "\r", "\r\n", "\n\r"}) {
        SCOPED_TRACE(hex_bytes(end));
        temp_dir dir;
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(write_file(dir / "input.pgn", with_line_ends(end)));
        run_request request;
        request.args       = {"input.pgn", "db"};
        request.cwd        = dir.path();
        const run_output r = run_binary(request);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::string bytes = read_file(dir / "DB.I30") + read_file(dir / "DB.G30");
        if (first.empty())
            first = bytes;
        EXPECT_EQ(hex_bytes(bytes), hex_bytes(first));
    }
}

}  // namespace
}  // namespace konvert::test
