// The report and the rejects of omitted games, from the real binary: each
// reason on a game of its own with its line and position, the document's
// shape after every kind of end, and the rejects converted again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/packed_input.h"
#include "support/real_corpus.h"
#include "support/report_json.h"

namespace konvert::test {
namespace {

// The directory becomes the run's working directory, so tests can pass bare names such as
// "games.pgn" and "r.json" and later read the results through `dir`. `args` is taken by value and
// moved into the request, so callers can write a braced list. Tests that also need standard input,
// a descriptor or an output hook fill in a run_request themselves.
run_output convert_in(const temp_dir& dir, std::vector<std::string> args) {
    run_request request;
    request.args = std::move(args);
    request.cwd  = dir.path();
    return run_binary(request);
}

// The text with every "\n" replaced by `line_end`.
std::string with_line_ends(const std::string& text, const std::string& line_end) {
    // A character other than '\n' is copied as it is, so the tests write their texts with plain
    // "\n" and convert once: "a\nb\n" with "\r\n" becomes "a\r\nb\r\n". Text that already held
    // "\r\n" would come out with "\r\r\n".
    std::string out;
    for (const char c : text)
        out += c == '\n' ? line_end : std::string(1, c);
    return out;
}

// 2 × `cycles` half-moves of knights going out and back.
std::string knight_moves(int cycles, int per_line) {
    // Each cycle adds two full moves, so four half-moves: i = 0 gives "1. Nf3 Nf6 2. Ng1 Ng8" and
    // i = 63 ends with "128. Ng1 Ng8", half-move 256. The knights are back home after each cycle,
    // so the moves stay legal however many cycles are asked for. The line breaks after every
    // `per_line` cycles, which puts 4 × `per_line` half-moves on a line.
    std::string out;
    for (int i = 0; i < cycles; ++i) {
        out += std::to_string(2 * i + 1) + ". Nf3 Nf6 " + std::to_string(2 * i + 2) + ". Ng1 Ng8";
        out += (i + 1) % per_line == 0 ? "\n" : " ";
    }
    return out;
}

// One game that must be omitted, with what the report has to say about it. `line` counts from 1 at
// the game's own first line; the test adds the lines that stand before the game. `move` is the
// move number in front of the refused word, with "2." for White and "2..." for Black, and `fen` is
// the position before that word.
struct reason_case {
    const char* name;
    std::string pgn;  // one game, lines ended by "\n"
    const char* reason;
    std::int64_t line;
    const char* word;  // nullptr: null
    const char* move;  // nullptr: null
    const char* fen;   // nullptr: null
};

std::string tags(const std::string& more = "") {
    return "[Event \"Reasons\"]\n[White \"White, A.\"]\n[Black \"Black, B.\"]\n" + more
           + "[Result \"*\"]\n\n";
}

// The expected positions carry 0 as their half-move clock, even the one reached after 255 knight
// moves, so a new case with a position has to be written the same way. The names become part of
// the test names: they must differ and hold only letters, digits and underscores.
std::vector<reason_case> reason_cases() {
    std::vector<reason_case> cases;
    cases.push_back({"illegal_move", tags() + "1. e4 e5\n2. Nf3 Ke6 *\n", "illegal-move", 7, "Ke6",
                     "2...", "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 0 2"});
    // The board refuses the second castling.
    cases.push_back({"refused_castling",
                     tags() + "1. e4 e5 2. Nf3 Nc6 3. Be2 Be7\n4. O-O Nf6\n5. O-O *\n",
                     "illegal-move", 8, "O-O", "5.",
                     "r1bqk2r/ppppbppp/2n2n2/4p3/4P3/5N2/PPPPBPPP/RNBQ1RK1 w kq - 0 5"});
    // Castling through the bishop on f1, or the queen on d8: the king's target
    // list does not hold it, so the reader refuses it as an illegal move.
    cases.push_back({"castling_through_a_piece", tags() + "1. e4 e5 2. Nf3 Nc6\n3. O-O *\n",
                     "illegal-move", 7, "O-O", "3.",
                     "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 3"});
    // The bishop has left c8 and the knight b8, so the queen on d8 is the one piece left between
    // king and rook. Black still has both castling rights in the position, so it is the queen and
    // not a lost right that stops the move.
    cases.push_back({"long_castling_through_the_queen",
                     tags() + "1. d4 d5 2. Nc3 Nc6\n3. Bf4 Bf5 4. e3 O-O-O *\n", "illegal-move", 7,
                     "O-O-O", "4...",
                     "r2qkbnr/ppp1pppp/2n5/3p1b2/3P1B2/2N1P3/PPP2PPP/R2QKBNR b KQkq - 0 4"});
    // Half-move 256 is one more than a record holds; 16 half-moves a line.
    cases.push_back({"too_many_half_moves", tags() + knight_moves(64, 4) + "*\n", "too-long",
                     6 + 15, "Ng8", "128...",
                     "rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 128"});
    // Word 501 is one more than the word list holds; 100 words a line.
    std::string many_words;
    for (int i = 1; i <= 501; ++i)
        many_words += i % 100 == 0 ? "Nf3\n" : i == 501 ? "Nh3 " : "Nf3 ";
    cases.push_back(
        {"too_many_words", tags() + many_words + "*\n", "too-long", 11, "Nh3", nullptr, nullptr});
    // A move-text line longer than the line reader holds (1 MiB).
    std::string long_line;
    while (long_line.size() < (std::size_t{1} << 20) + 10)
        long_line += "e4 ";
    cases.push_back({"cut_line", tags() + "1. e4 e5\n" + long_line + "\n*\n", "line-too-long", 7,
                     nullptr, nullptr, nullptr});
    // Moves that also play from the initial position: the game is omitted
    // all the same, never written as another game.
    cases.push_back(
        {"set_up_position",
         tags("[SetUp \"1\"]\n[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1\"]\n")
             + "1... e5 2. e4 *\n",
         "setup-position", 1, nullptr, nullptr, nullptr});
    cases.push_back({"fen_tag_alone", tags("[FEN \"8/8/8/8/8/8/8/K6k w - - 0 1\"]\n") + "1. e4 *\n",
                     "setup-position", 1, nullptr, nullptr, nullptr});
    // The moves are legal in standard chess, so it is the tag alone that leads to the omission.
    cases.push_back({"variant", tags("[Variant \"Chess960\"]\n") + "1. e4 e5 *\n", "variant", 1,
                     nullptr, nullptr, nullptr});
    // When a game has both a variant and a set-up position, the variant is the reason that counts.
    // The game is counted under one reason, so the order in which the two are tested shows in the
    // report.
    cases.push_back(
        {"variant_and_set_up",
         tags("[Variant \"fischerandom\"]\n[SetUp \"1\"]\n[FEN \"8/8/8/8/8/8/8/K6k w - - 0 1\"]\n")
             + "1. e4 *\n",
         "variant", 1, nullptr, nullptr, nullptr});
    return cases;
}

// A reason case together with the line end its file is written with; this pair is the parameter of
// the omitted_reasons tests.
struct reason_run {
    reason_case game;
    std::string line_end;
};

// Crosses every case with four line ends: eleven cases give 44 runs. The expected line numbers are
// the same in all four, so a reader that counted "\r\n" or "\n\r" as two lines would fail here.
std::vector<reason_run> reason_runs() {
    std::vector<reason_run> runs;
    for (const reason_case& c : reason_cases())
        for (const char* end : {"\n", "\r\n", "\n\r", "\r"})
            runs.push_back({c, end});
    return runs;
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// the line end is spelled out: the first case with "\r\n" is "illegal_move_cr_lf". The last branch
// takes whatever is not one of the first three, so a fifth line end would need a branch of its own
// or its name would clash with "cr".
std::string run_name(const testing::TestParamInfo<reason_run>& info_param) {
    const std::string& end = info_param.param.line_end;
    return std::string(info_param.param.game.name) + "_"
           + (end == "\n"     ? "lf"
              : end == "\r\n" ? "cr_lf"
              : end == "\n\r" ? "lf_cr"
                              : "cr");
}

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of reason_run. Without it a failure message would show the bytes of the object. The index 0 is a
// filler, as run_name() does not look at it.
void PrintTo(const reason_run& run, std::ostream* os) {
    *os << run_name(testing::TestParamInfo<reason_run>(run, 0));
}

// A null pointer means that the field must be JSON null, which is not the same as an empty string.
// `field` only labels the failure message.
void expect_text(const json_value& v, const char* expected, const char* field) {
    if (expected == nullptr)
        EXPECT_TRUE(v.is_null()) << field << ": " << v.text;
    else
        EXPECT_EQ(v.text, expected) << field;
}

// The fixture adds no state: each run makes its own directory, so the 44 runs don't see each
// other's files.
class omitted_reasons : public ::testing::TestWithParam<reason_run> {};

TEST_P(omitted_reasons, the_report_gives_the_reason_line_word_and_position) {
    const reason_case& c = GetParam().game;
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    // A game written before and after it: the omitted game is number 2.
    const std::string pgn = pgn_game("First", "Game", legal_moves) + c.pgn + "\n"
                            + pgn_game("Last", "Game", legal_moves);
    // The line ends are changed in the whole file, the two good games included, so the lines
    // counted before the omitted game are of the kind under test too.
    ASSERT_TRUE(write_file(dir / "games.pgn", with_line_ends(pgn, GetParam().line_end)));
    const run_output r =
        convert_in(dir, {"-j", "1", "--report", "r.json", "--rejects", "rejects.pgn", "games.pgn"});
    // Omitting a game is not a failure of the run: the exit code stays 0, and the report repeats
    // it further down.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json_value report = read_report(read_file(dir / "r.json"));
    ASSERT_EQ(report.kind, json_value::object) << read_file(dir / "r.json");
    EXPECT_EQ(report["games_examined"].as_int(), 3);
    EXPECT_EQ(report["games_written"].as_int(), 2);
    EXPECT_EQ(report["games_omitted"].as_int(), 1);
    EXPECT_EQ(report["reasons"][c.reason].as_int(), 1);
    EXPECT_EQ(report["exit_code"].as_int(), 0);
    // An assertion and not an expectation, because the next line takes the first item of the list
    // and would read past the end of an empty one.
    ASSERT_EQ(report["omitted"].items.size(), 1u);
    const json_value& game = report["omitted"].items[0];
    EXPECT_EQ(game["game"].as_int(), 2);
    EXPECT_EQ(game["input"].text, "games.pgn");
    EXPECT_EQ(game["reason"].text, c.reason);
    // The first game takes 6 lines and an empty one.
    EXPECT_EQ(game["line"].as_int(), c.line + 7);
    expect_text(game["word"], c.word, "word");
    expect_text(game["move"], c.move, "move");
    expect_text(game["fen"], c.fen, "fen");
    EXPECT_EQ(game["white"].text, "White, A.");
    EXPECT_EQ(game["black"].text, "Black, B.");

    // The rejects hold the game's text as read, behind one escape line, and
    // converting them omits the game again for the same reason.
    const std::string rejects = read_file(dir / "rejects.pgn");
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // file begins with the escape line.
    ASSERT_EQ(rejects.rfind("% konvert: game 2 of games.pgn omitted: ", 0), 0u) << rejects;
    // The search text is converted to the run's line end, because the rejects must keep the bytes
    // of the input and not change them to "\n". The game's last line end is left off the search,
    // so this check says nothing about how the text is closed.
    const std::string original = with_line_ends(c.pgn, GetParam().line_end);
    EXPECT_NE(rejects.find(original.substr(0, original.size() - GetParam().line_end.size())),
              std::string::npos);
    // The second run gets its own database name, "again", and its own report, so it leaves the
    // first run's files alone. No game may be written and exactly one omitted, which also shows
    // that the escape line is not taken for a game.
    const run_output again = convert_in(dir, {"--report", "again.json", "rejects.pgn", "again"});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    const json_value second = read_report(read_file(dir / "again.json"));
    EXPECT_EQ(second["games_written"].as_int(), 0);
    ASSERT_EQ(second["omitted"].items.size(), 1u);
    EXPECT_EQ(second["omitted"].items[0]["reason"].text, c.reason);
    EXPECT_EQ(second["omitted"].items[0]["fen"].text, game["fen"].text);
}

// The generator is run_name(), so a single run can be picked with a filter on the case name and
// line end.
INSTANTIATE_TEST_SUITE_P(report, omitted_reasons, ::testing::ValuesIn(reason_runs()), run_name);

TEST(report, the_rejects_start_a_game_at_its_tag_behind_moves_on_the_same_line) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    // The first game has no result; the second one's first tag follows its
    // moves on the same line.
    const std::string second =
        "[White \"B\"]\n[SetUp \"1\"]\n[FEN \"8/8/8/8/8/8/8/K6k w - - 0 1\"]\n\n1. Kb2 *\n";
    ASSERT_TRUE(write_file(dir / "games.pgn", "[White \"A\"]\n\n1. e4 e5\n2. Nf3 " + second));
    const run_output r = convert_in(dir, {"--report", "r.json", "--rejects", "x.pgn", "games.pgn"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json_value report = read_report(read_file(dir / "r.json"));
    ASSERT_EQ(report["omitted"].items.size(), 1u);
    EXPECT_EQ(report["omitted"].items[0]["line"].as_int(), 4);
    // The reader takes that line whole as the first tag line, and loses it.
    EXPECT_TRUE(report["omitted"].items[0]["white"].is_null());
    const std::string rejects = read_file(dir / "x.pgn");
    // What follows the escape line has to be the second game from its "[" on, without the "2. Nf3
    // " that belongs to the first game. The text ends with the result line, and the expected "\n"
    // after it is the empty line that closes the entry.
    EXPECT_EQ(rejects.substr(rejects.find('\n') + 1), second + "\n");
}

// The input comes through "-" and has no file name, so the report and the escape line call it
// "standard input". The database name "db" is given as there is no input name to use.
TEST(report, of_standard_input_gives_every_field_and_the_rejects) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    run_request request;
    request.args       = {"--report", "r.json", "--rejects", "x.pgn", "-", "db"};
    request.cwd        = dir.path();
    request.input      = pgn_game("A", "B", legal_moves) + pgn_game("C", "D", illegal_moves);
    const run_output r = run_binary(request);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json_value report = read_report(read_file(dir / "r.json"));
    ASSERT_EQ(report.kind, json_value::object) << read_file(dir / "r.json");
    EXPECT_EQ(report["inputs"].items.at(0).text, "standard input");
    ASSERT_EQ(report["omitted"].items.size(), 1u);
    const json_value& game = report["omitted"].items[0];
    EXPECT_EQ(game["game"].as_int(), 2);
    EXPECT_EQ(game["input"].text, "standard input");
    // Each game takes seven lines; the failing word is on the second game's sixth.
    EXPECT_EQ(game["line"].as_int(), 13);
    EXPECT_EQ(game["reason"].text, "illegal-move");
    EXPECT_EQ(game["word"].text, "Ke3");
    EXPECT_EQ(game["white"].text, "C");
    // The whole file is compared, so the written game must not appear in it. The game's text
    // already ends with an empty line, and no second one is added.
    EXPECT_EQ(read_file(dir / "x.pgn"),
              "% konvert: game 2 of standard input omitted: illegal-move, \"Ke3\" at move 2., "
              "line 13\n"
                  + pgn_game("C", "D", illegal_moves));
}

// A byte is one Latin-1 character and the report is UTF-8, so byte FC becomes C3 BC. The Black
// name is already UTF-8 in the input and is still read byte by byte: C3 becomes C3 83 and BC
// becomes C2 BC, four bytes for what was meant as one letter.
TEST(report, names_and_texts_are_read_as_latin_1_and_escaped) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir / "games.pgn",
                           pgn_game("M\xFCller \"Q\\\" \x01", "\xC3\xBC", illegal_moves)));
    const run_output r = convert_in(dir, {"--report", "r.json", "games.pgn"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json_value report = read_report(read_file(dir / "r.json"));
    ASSERT_EQ(report.kind, json_value::object) << read_file(dir / "r.json");
    const json_value& game = report["omitted"].items.at(0);
    // The tag value stops at its second quote.
    EXPECT_EQ(game["white"].text, "M\xC3\xBCller ");
    EXPECT_EQ(game["black"].text, "\xC3\x83\xC2\xBC");
}

// The options are given in their "--report=r.json" form here, where the other tests pass the file
// name as the next argument. The list must be an empty array and not null, so that readers of the
// report can walk it without a special case.
TEST(report, a_run_without_omitted_games_has_an_empty_list_and_no_rejects_entries) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn_game("A", "B", legal_moves)));
    const run_output r = convert_in(dir, {"--report=r.json", "--rejects=x.pgn", "games.pgn"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json_value report = read_report(read_file(dir / "r.json"));
    ASSERT_EQ(report.kind, json_value::object) << read_file(dir / "r.json");
    EXPECT_EQ(report["omitted"].kind, json_value::array);
    EXPECT_TRUE(report["omitted"].items.empty());
    EXPECT_EQ(report["games_written"].as_int(), 1);
    EXPECT_EQ(report["inputs"].items.at(0).text, "games.pgn");
    EXPECT_EQ(read_file(dir / "x.pgn"), "");
}

// The game is one that gets omitted, so a run that wrote a report or rejects unasked would have
// something to put there.
TEST(report, without_the_options_no_file_but_the_database_and_log_is_written) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn_game("A", "B", illegal_moves)));
    const run_output r = convert_in(dir, {"games.pgn"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before the comparison. The
    // sort goes by byte value, which puts the capital names before the small ones.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"GAMES.G30", "GAMES.I30", "games.log", "games.pgn"}));
}

// The directory "missing" does not exist, so the database can't be opened. The report is already
// open by then and must still become a complete document, with the same exit code as the process
// and no game examined.
TEST(report, is_completed_after_an_open_failure_with_its_exit_code) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn_game("A", "B", illegal_moves)));
    const run_output r = convert_in(dir, {"--report", "r.json", "games.pgn", "missing/db"});
    EXPECT_EQ(r.exit_code, 73);
    const json_value report = read_report(read_file(dir / "r.json"));
    ASSERT_EQ(report.kind, json_value::object) << read_file(dir / "r.json");
    EXPECT_EQ(report["exit_code"].as_int(), 73);
    EXPECT_EQ(report["games_examined"].as_int(), 0);
}

// The report's directory does not exist. The message must name the path, and the database must
// hold no data: the failure has to come before the first game is converted, not after a long run.
TEST(report, a_report_that_cannot_be_created_stops_the_run_before_any_game) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn_game("A", "B", legal_moves)));
    const run_output r = convert_in(dir, {"--report", "no/r.json", "games.pgn"});
    EXPECT_EQ(r.exit_code, 73);
    EXPECT_NE(r.err.find("no/r.json"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir / "GAMES.G30"), "");
}

// Three ways to leave out the name: the option as the only argument, an empty value behind "=",
// and the option as the last argument after an input. All three are usage errors with exit code 64
// and not requests for a file with an empty name.
TEST(report, the_options_need_a_file_name) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--report"}, {"--rejects="}, {"games.pgn", "--report"}}) {
        temp_dir dir;
        ASSERT_TRUE(dir.ok());
        const run_output r = convert_in(dir, args);
        EXPECT_EQ(r.exit_code, 64) << args.at(0);
        EXPECT_NE(r.err.find("needs a file name"), std::string::npos) << r.err;
    }
}

// The same name is given as output and input, and the run must end with 77 before it truncates the
// file. Both options share one directory, and the text is compared after each, so damage done by
// either would show.
TEST(report, a_report_or_rejects_file_never_replaces_the_pgn_file) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string pgn = pgn_game("A", "B", illegal_moves);
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn));
    for (const char* option : {"--report", "--rejects"}) {
        const run_output r = convert_in(dir, {option, "games.pgn", "games.pgn"});
        EXPECT_EQ(r.exit_code, 77) << option;
        EXPECT_EQ(read_file(dir / "games.pgn"), pgn);
    }
}

// The run must be caught in the middle, so the file is large (200,000 games, a third of them
// illegal) and one thread does the work.
TEST(report, is_completed_after_a_stop_signal) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::string pgn;
    for (int i = 0; i < 200000; ++i)
        pgn += pgn_game("W", "B", i % 3 == 0 ? illegal_moves : legal_moves);
    ASSERT_TRUE(write_file(dir / "big.pgn", pgn));
    run_request request;
    request.args      = {"-j", "1", "--report", "r.json", "--rejects", "x.pgn", "big.pgn"};
    request.cwd       = dir.path();
    // Signalling at the first progress output, and not after a fixed time, makes sure that the
    // conversion has begun. Until "Games examined" appears the hook returns false and sends
    // nothing.
    request.on_output = [](pid_t pid, const std::string& out) {
        if (out.find("Games examined") == std::string::npos)
            return false;
        ::kill(pid, SIGTERM);
        return true;
    };
    const run_output r = run_binary(request);
    // 143 is 128 plus 15, the number of SIGTERM. The report must give the same code.
    ASSERT_EQ(r.exit_code, 143) << r.err;
    const json_value report = read_report(read_file(dir / "r.json"));
    ASSERT_EQ(report.kind, json_value::object) << "not completed";
    EXPECT_EQ(report["exit_code"].as_int(), 143);
    const std::int64_t omitted = report["games_omitted"].as_int();
    // The list and the counter must agree at the point where the run stopped. Fewer than 200,000
    // games examined shows that the signal really cut the run short; otherwise the test would
    // prove nothing about stopping.
    EXPECT_EQ(static_cast<std::int64_t>(report["omitted"].items.size()), omitted);
    EXPECT_LT(report["games_examined"].as_int(), 200000);
}

// `tags` holds whole tag lines ended by "\n", which go behind the second game's White tag.
// `omitted` says whether that game must be left out.
struct variant_case {
    const char* name;
    const char* tags;
    bool omitted;
};

class variant_tags : public ::testing::TestWithParam<variant_case> {};

// Checks the complete output, so the message must also stand in the right place: after the
// progress of the first game and before the count that includes the omitted one. The moves are
// playable from the initial position, which leaves the tags as the only possible cause.
TEST_P(variant_tags, omit_a_game_unplayed_unless_they_name_standard_chess) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    // The line end after the last game leaves an empty rest, which the
    // run ignores after one more progress line.
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn_game("A", "B", legal_moves) + "[White \"C\"]\n"
                                                  + GetParam().tags + "\n1. e4 e5 *\n"));
    const run_output r = convert_in(dir, {"games.pgn"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The tag decides which message is expected. The other tags in the table are SetUp and FEN in
    // some spelling, and both give the set-up message.
    const bool variant = std::string(GetParam().tags).starts_with("[Variant");
    if (GetParam().omitted) {
        EXPECT_EQ(r.out, start_up_lines() + "\n" + progress(1, 0)
                             + (variant ? "  Variant: game omitted\n"
                                        : "  Set-up position: game omitted\n")
                             + progress(2, 1) + progress(2, 1));
        // The log names the game by its number and its White player and ends the line with "\r\n",
        // although the input used "\n".
        EXPECT_EQ(read_file(dir / "games.log"), "     2    C\r\n");
        EXPECT_EQ(consistent_games(dir / "GAMES.I30", dir / "GAMES.G30"), 1);
    } else {
        EXPECT_EQ(r.out,
                  start_up_lines() + "\n" + progress(1, 0) + progress(2, 0) + progress(2, 0));
        EXPECT_EQ(consistent_games(dir / "GAMES.I30", dir / "GAMES.G30"), 2);
    }
}

// The accepted values show the rules: case and blanks around the value don't matter, an empty
// variant counts as standard chess, and SetUp "0" means no set-up. On the other side, SetUp "1"
// omits the game even without a FEN tag, and a tag name in small letters works like the usual
// spelling.
const variant_case variant_cases[] = {
    {"standard", "[Variant \"Standard\"]\n", false},
    {"chess_upper_case", "[Variant \"CHESS\"]\n", false},
    {"empty", "[Variant \"\"]\n", false},
    {"blanks_around", "[Variant \" standard \"]\n", false},
    {"set_up_0", "[SetUp \"0\"]\n", false},
    {"chess960", "[Variant \"Chess960\"]\n", true},
    {"crazyhouse", "[Variant \"crazyhouse\"]\n", true},
    {"from_position", "[Variant \"From Position\"]\n", true},
    {"set_up_1", "[SetUp \"1\"]\n", true},
    {"fen_lower_case_name", "[fen \"8/8/8/8/8/8/8/K6k w - - 0 1\"]\n", true},
};

INSTANTIATE_TEST_SUITE_P(report, variant_tags, ::testing::ValuesIn(variant_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// No move text or result follows, so it is the end of the input that closes the game. Its tags
// must still be judged then: the game counts as examined and omitted and is not dropped silently.
TEST(report, a_set_up_game_with_tags_only_at_the_input_end_is_omitted) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(
        write_file(dir / "games.pgn",
                   "[White \"A\"]\n[SetUp \"1\"]\n[FEN \"8/8/8/8/8/8/8/K6k w - - 0 1\"]\n"));
    const run_output r = convert_in(dir, {"games.pgn"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, start_up_lines() + "\n  Set-up position: game omitted\n" + progress(1, 1));
}

TEST(report, rejects_that_fill_the_disk_end_the_run_with_the_error_number) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    // Only the rejects file goes on this small disk of 16 KiB; the report and the database stay in
    // the normal directory. That way the failure hits one output, and the others can be checked
    // for how they were closed.
    small_tmpfs disk(16384);
    if (!disk.mounted())
        GTEST_SKIP() << disk.reason();
    // Every second game is illegal, so 10,000 entries are due for the rejects, far more than the
    // disk holds.
    std::string pgn;
    for (int i = 0; i < 20000; ++i)
        pgn += pgn_game("W", "B", i % 2 == 0 ? illegal_moves : legal_moves);
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn));
    const run_output r = convert_in(
        dir, {"-j", "1", "--report", "r.json", "--rejects", disk / "x.pgn", "games.pgn"});
    // 28 is the system's error number for a full disk (ENOSPC on Linux), and it is used as the
    // exit code as it is.
    EXPECT_EQ(r.exit_code, 28) << r.err;
    EXPECT_NE(r.err.find("x.pgn: No space left on device (run-time error 28)"), std::string::npos)
        << r.err;
    // The run stopped soon after the failure, and says so in the report.
    const json_value report = read_report(read_file(dir / "r.json"));
    ASSERT_EQ(report.kind, json_value::object);
    EXPECT_LT(report["games_examined"].as_int(), 20000);
    EXPECT_EQ(report["exit_code"].as_int(), 28);
    // The database must be usable after the failure and hold exactly as many games as the report
    // claims to have written.
    EXPECT_EQ(consistent_games(dir / "GAMES.I30", dir / "GAMES.G30"),
              report["games_written"].as_int());
}

// Every run's report with the timing left out, for comparing runs.
std::string without_timing(const std::string& report) {
    // Works line by line, so it relies on the report keeping its two timing fields on lines apart
    // from the fields to be compared: a line with either name is dropped whole. The kept lines
    // include their "\n", and a last line without one is kept too, since a length of npos takes
    // the rest of the text.
    std::string out;
    std::size_t at = 0;
    while (at < report.size()) {
        const std::size_t end  = report.find('\n', at);
        const std::string line = report.substr(at, end == std::string::npos ? end : end - at + 1);
        if (line.find("\"seconds\"") == std::string::npos
            && line.find("\"games_per_second\"") == std::string::npos)
            out += line;
        at = end == std::string::npos ? report.size() : end + 1;
    }
    return out;
}

TEST(report, parallel_runs_give_the_same_report_and_rejects) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    // Parts of at least 16 KiB: about 100 games each, some of them omitted,
    // with line ends of every kind.
    std::string pgn;
    // The line end changes from game to game, so a part may begin behind any of the three kinds.
    // The commented game has a line break inside its braces, a place where a new line does not
    // start new move text.
    const char* ends[]          = {"\n", "\r\n", "\n\r"};
    const std::string commented = "1. e4 e5 2. Nf3 Nc6 { a comment\n on lines } 3. Nxe5 *";
    for (int i = 0; i < 6000; ++i) {
        const std::string white  = std::to_string(i);
        // Illegal games come first in the choice: a number such as 38, which leaves 3 when divided
        // by 7 and 5 when divided by 11, is illegal and not commented.
        const std::string& moves = i % 7 == 3    ? illegal_moves
                                   : i % 11 == 5 ? commented
                                                 : legal_moves;
        pgn += with_line_ends(pgn_game(white, "B", moves), ends[i % 3]);
    }
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn));
    std::string first_report;
    std::string first_rejects;
    for (const char* jobs : {"1", "2", "4", "8"}) {
        const run_output r =
            convert_in(dir, {"-j", jobs, "--report", "r.json", "--rejects", "x.pgn", "games.pgn"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string report  = without_timing(read_file(dir / "r.json"));
        const std::string rejects = read_file(dir / "x.pgn");
        // The first pass, with one thread, sets the reference for the others. Its count comes from
        // the loop above: the numbers 3, 10, 17 and so on up to 5995 are 857 games. Checking it
        // once is enough, as the later reports must be equal to this one.
        if (first_report.empty()) {
            first_report  = report;
            first_rejects = rejects;
            EXPECT_EQ(read_report(read_file(dir / "r.json"))["games_omitted"].as_int(), 857);
            continue;
        }
        EXPECT_EQ(report, first_report) << "-j " << jobs;
        EXPECT_EQ(rejects, first_rejects) << "-j " << jobs;
    }
}

// The fields of every omitted game but its input, one line each, for
// comparing runs over other kinds of input.
std::string omitted_fields(const json_value& report) {
    // The input name is left out because it differs between a plain file and its other forms. A
    // null field is written as "null", so that it does not look like an empty string in the
    // comparison.
    std::string out;
    for (const json_value& game : report["omitted"].items) {
        for (const char* field :
             {"game", "line", "reason", "word", "move", "fen", "white", "black"})
            out += std::string(field) + "=" + (game[field].is_null() ? "null" : game[field].text)
                   + " ";
        out += "\n";
    }
    return out;
}

// The rejects with the input named in each escape line left out.
std::string rejects_without_input(const std::string& rejects) {
    // An escape line "% konvert: game 2 of games.pgn omitted: illegal-move" becomes "% konvert:
    // game 2 omitted: illegal-move". The cut runs from " of " up to " omitted: ", so the game
    // number, reason and position are still compared. Other lines are copied unchanged.
    std::string out;
    std::size_t at = 0;
    while (at < rejects.size()) {
        std::size_t end  = rejects.find('\n', at);
        end              = end == std::string::npos ? rejects.size() : end + 1;
        std::string line = rejects.substr(at, end - at);
        if (line.starts_with("% konvert: game ")) {
            const std::size_t of      = line.find(" of ");
            const std::size_t omitted = line.find(" omitted: ");
            if (of != std::string::npos && omitted != std::string::npos)
                line.erase(of, omitted - of);
        }
        out += line;
        at = end;
    }
    return out;
}

// One game of every reason with every kind of line end, between written
// games: more than 3 MiB, so that a run on four threads reads it in parts.
const std::string& every_reason_text() {
    // Built once and shared by all the tests that use it, since the long lines make it expensive.
    // Every omitted game has a written one before it, so the games to omit are numbers 2, 4, 6 and
    // so on. The "\r" line end is left to the omitted_reasons tests.
    static const std::string text = [] {
        std::string pgn;
        for (const reason_case& c : reason_cases())
            for (const char* end : {"\n", "\r\n", "\n\r"})
                pgn += with_line_ends(pgn_game("Before", c.name, legal_moves) + c.pgn + "\n", end);
        return pgn + pgn_game("Last", "Game", legal_moves);
    }();
    return text;
}

// The ways the same PGN text is handed to the program. `piped` and `standard_input_file` are both
// read through "-", but the second is a regular file, which can be sought in, and a pipe can't.
enum class input_form { gzip, zstd, piped, standard_input_file, zip_member };

// `jobs` is passed on as the value of "-j", so it is kept as text.
struct form_case {
    const char* name;
    input_form form;
    const char* jobs;
};

class omitted_in_every_input : public ::testing::TestWithParam<form_case> {};

// Converts the plain file on one thread as the reference, then the same text in another form, and
// compares the two. The reference has its own report, rejects and database names, so the second
// run can't pass on files left by the first.
TEST_P(omitted_in_every_input, gives_the_lines_and_rejects_of_the_plain_file) {
    const form_case& c = GetParam();
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string& pgn = every_reason_text();
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn));
    const run_output plain = convert_in(
        dir, {"-j", "1", "--report", "plain.json", "--rejects", "plain.rej", "games.pgn", "plain"});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    const json_value expected = read_report(read_file(dir / "plain.json"));
    // Each reason's game three times, once for each kind of line end.
    ASSERT_EQ(expected["games_omitted"].as_int(), static_cast<int>(reason_cases().size()) * 3);

    run_request request;
    request.cwd  = dir.path();
    request.args = {"-j", c.jobs, "--report", "r.json", "--rejects", "r.rej"};
    std::string input_name;
    int stdin_fd = -1;
    // Each branch prepares the input, adds the last arguments and sets the name under which the
    // report must list the input.
    switch (c.form) {
        case input_form::gzip:
        case input_form::zstd:
            input_name = c.form == input_form::gzip ? "games.pgn.gz" : "games.pgn.zst";
            ASSERT_TRUE(write_file(
                dir / input_name,
                packed(pgn, c.form == input_form::gzip ? packing::gzip : packing::zstd)));
            request.args.insert(request.args.end(), {input_name, "db"});
            break;
        case input_form::piped:
            input_name    = "standard input";
            request.input = pgn;
            request.args.insert(request.args.end(), {"-", "db"});
            break;
        case input_form::standard_input_file:
            input_name = "standard input";
            // The descriptor is opened here and handed to the run. O_CLOEXEC keeps this number
            // from staying open in the program that is started.
            stdin_fd   = ::open((dir / "games.pgn").c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(stdin_fd, 0);
            request.stdin_fd = stdin_fd;
            request.args.insert(request.args.end(), {"-", "db"});
            break;
        case input_form::zip_member:
            // A member of an archive is named by the archive, a colon and the member's own name.
            input_name = "games.zip:games.pgn";
            ASSERT_TRUE(
                write_file(dir / "games.zip", archived({{"games.pgn", pgn}}, archive_kind::zip)));
            request.args.insert(request.args.end(), {"-o", "db", "games.zip"});
            break;
    }
    const run_output r = run_binary(request);
    // Closed before the exit code is asserted, as a failed assertion leaves the test at once and
    // would leak the descriptor.
    if (stdin_fd >= 0)
        ::close(stdin_fd);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json_value report = read_report(read_file(dir / "r.json"));
    ASSERT_EQ(report.kind, json_value::object) << read_file(dir / "r.json");
    EXPECT_EQ(omitted_fields(report), omitted_fields(expected));
    for (const json_value& game : report["omitted"].items)
        EXPECT_EQ(game["input"].text, input_name);
    const std::string rejects = read_file(dir / "r.rej");
    // Game 1 is the written one in front, so the first escape line is about game 2. This checks
    // the input's name in the rejects, which the next comparison leaves out.
    EXPECT_NE(rejects.find("game 2 of " + input_name + " omitted"), std::string::npos);
    EXPECT_EQ(rejects_without_input(rejects), rejects_without_input(read_file(dir / "plain.rej")));
}

// Every form is run on one thread and on four, because the text is large enough to be read in
// parts.
const form_case form_cases[] = {
    {"gzip_one_thread", input_form::gzip, "1"},
    {"gzip_four_threads", input_form::gzip, "4"},
    {"zstd_one_thread", input_form::zstd, "1"},
    {"zstd_four_threads", input_form::zstd, "4"},
    {"piped_one_thread", input_form::piped, "1"},
    {"piped_four_threads", input_form::piped, "4"},
    {"standard_input_file_one_thread", input_form::standard_input_file, "1"},
    {"standard_input_file_four_threads", input_form::standard_input_file, "4"},
    {"zip_member_one_thread", input_form::zip_member, "1"},
    {"zip_member_four_threads", input_form::zip_member, "4"},
};

INSTANTIATE_TEST_SUITE_P(report, omitted_in_every_input, ::testing::ValuesIn(form_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Over the real corpus: every omitted game has a known reason, the counts add
// up, and the rejects file gives the same omissions again; a compressed form
// of each file, read as a stream on four threads, gives the same report and
// rejects. Prints the table of omitted games by file and reason.
TEST(report, every_omitted_game_of_the_real_corpus_has_its_reason_again_in_the_rejects) {
    const std::vector<std::string> files = real_corpus_files();
    // The corpus is not needed to build or run the other tests, so without it this one is skipped
    // and does not fail.
    if (files.empty())
        GTEST_SKIP() << "no real corpus at " << real_corpus_dir();
    // All the reasons a game may be reported with. "unencodable" has no case in reason_cases(), so
    // here it is merely accepted.
    const std::vector<std::string> known = {"illegal-move", "setup-position", "variant",
                                            "too-long",     "line-too-long",  "unencodable"};
    std::map<std::string, std::int64_t> totals;
    std::string table;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        temp_dir dir;
        ASSERT_TRUE(dir.ok());
        // Through a link in the test's directory, so that the log lies there
        // and not beside the shared file.
        const std::string name = std::filesystem::path(file).filename().string();
        std::filesystem::create_symlink(file, dir / name);
        const run_output r =
            convert_in(dir, {"--report", "r.json", "--rejects", "x.pgn", name, "db"});
        ASSERT_EQ(r.exit_code, 0) << file << r.err;
        const json_value report = read_report(read_file(dir / "r.json"));
        ASSERT_EQ(report.kind, json_value::object) << file;
        const std::int64_t omitted = report["games_omitted"].as_int();
        // Every game examined must end up either written or omitted; a game lost between the two
        // would show here.
        EXPECT_EQ(report["games_examined"].as_int(), report["games_written"].as_int() + omitted);
        ASSERT_EQ(static_cast<std::int64_t>(report["omitted"].items.size()), omitted) << file;
        std::int64_t counted = 0;
        std::string by_reason;
        // Only known reasons are added up, so if the sum falls short of the omitted games, some
        // were counted under a reason that is not in the list.
        for (const std::string& reason : known) {
            const std::int64_t n = report["reasons"][reason].as_int();
            counted += n;
            totals[reason] += n;
            if (n != 0)
                by_reason += " " + reason + " " + std::to_string(n);
        }
        EXPECT_EQ(counted, omitted) << file;
        std::vector<std::string> reasons;
        for (const json_value& game : report["omitted"].items) {
            EXPECT_NE(std::find(known.begin(), known.end(), game["reason"].text), known.end())
                << file << " game " << game["game"].as_int();
            EXPECT_GT(game["line"].as_int(), 0) << file;
            reasons.push_back(game["reason"].text);
        }
        if (omitted != 0)
            table +=
                "  " + std::filesystem::path(file).filename().string() + ":" + by_reason + "\n";

        // The reasons are compared in order, not just by number, so the rejects must keep the
        // games in the order of the report. For a file without omissions both lists are empty, and
        // the run over its rejects must still end with 0.
        const run_output again = convert_in(dir, {"--report", "again.json", "x.pgn", "again"});
        ASSERT_EQ(again.exit_code, 0) << file << again.err;
        const json_value second = read_report(read_file(dir / "again.json"));
        EXPECT_EQ(second["games_written"].as_int(), 0) << file;
        std::vector<std::string> again_reasons;
        for (const json_value& game : second["omitted"].items)
            again_reasons.push_back(game["reason"].text);
        EXPECT_EQ(again_reasons, reasons) << file;

        // gzip and zstd in turn.
        const bool gzip               = i % 2 == 0;
        const std::string packed_name = name + (gzip ? ".gz" : ".zst");
        ASSERT_TRUE(write_file(dir / packed_name,
                               packed(read_file(file), gzip ? packing::gzip : packing::zstd)));
        // Its outputs are named z.json and z.pgn so that r.json and x.pgn of the first run remain
        // for the comparison. The input's name differs by its ending, so both comparisons leave it
        // out.
        const run_output streamed = convert_in(
            dir, {"-j", "4", "--report", "z.json", "--rejects", "z.pgn", packed_name, "z"});
        ASSERT_EQ(streamed.exit_code, 0) << file << streamed.err;
        EXPECT_EQ(omitted_fields(read_report(read_file(dir / "z.json"))), omitted_fields(report))
            << packed_name;
        EXPECT_EQ(rejects_without_input(read_file(dir / "z.pgn")),
                  rejects_without_input(read_file(dir / "x.pgn")))
            << packed_name;
    }
    std::string sum;
    // The map keeps its keys sorted, so the totals are printed in alphabetical order of the
    // reasons, whatever the order of the files.
    for (const auto& [reason, n] : totals)
        sum += " " + reason + " " + std::to_string(n);
    std::cout << "omitted games of the real corpus by file and reason:\n"
              << table << "  all:" << sum << "\n";
}

// With several inputs each omitted game names its input and counts its lines
// from its own first line, whatever kind of input it is.
TEST(report, names_the_input_of_each_game_of_several) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    // Each game takes seven lines: the second game's failing word is on
    // line 13, the first game's on line 6.
    ASSERT_TRUE(write_file(dir / "a.pgn",
                           pgn_game("A", "B", legal_moves) + pgn_game("C", "D", illegal_moves)));
    ASSERT_TRUE(write_file(dir / "b.pgn", pgn_game("E", "F", illegal_moves)));
    ASSERT_TRUE(
        write_file(dir / "c.pgn.gz", packed(pgn_game("G", "H", illegal_moves), packing::gzip)));
    // The inputs are a plain file with two games, a plain file with one and a gzip file with one.
    // The answers must not depend on the number of threads.
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        const run_output r = convert_in(dir, {"-j", jobs, "--report", "r.json", "--rejects",
                                              "x.pgn", "-o", "db", "a.pgn", "b.pgn", "c.pgn.gz"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const json_value report = read_report(read_file(dir / "r.json"));
        ASSERT_EQ(report["omitted"].items.size(), 3u);
        const json_value& first  = report["omitted"].items[0];
        const json_value& second = report["omitted"].items[1];
        const json_value& third  = report["omitted"].items[2];
        // The line count starts again with each input, but the game number runs on: a.pgn holds
        // games 1 and 2, so the game of b.pgn is number 3 and that of c.pgn.gz number 4, which the
        // escape lines below confirm.
        EXPECT_EQ(first["input"].text, "a.pgn");
        EXPECT_EQ(first["game"].as_int(), 2);
        EXPECT_EQ(first["line"].as_int(), 13);
        EXPECT_EQ(second["input"].text, "b.pgn");
        EXPECT_EQ(second["game"].as_int(), 3);
        EXPECT_EQ(second["line"].as_int(), 6);
        EXPECT_EQ(third["input"].text, "c.pgn.gz");
        EXPECT_EQ(third["line"].as_int(), 6);
        EXPECT_EQ(third["reason"].text, "illegal-move");
        const std::string rejects = read_file(dir / "x.pgn");
        EXPECT_NE(rejects.find("game 2 of a.pgn omitted"), std::string::npos) << rejects;
        EXPECT_NE(rejects.find("game 3 of b.pgn omitted"), std::string::npos) << rejects;
        EXPECT_NE(rejects.find("game 4 of c.pgn.gz omitted"), std::string::npos) << rejects;
        // The two letters are the White and Black names of an omitted game. Its full text must be
        // in the one rejects file, whichever input it came from.
        for (const char* players : {"CD", "EF", "GH"})
            EXPECT_NE(rejects.find(pgn_game(std::string(1, players[0]), std::string(1, players[1]),
                                            illegal_moves)),
                      std::string::npos)
                << rejects;
    }
}

}  // namespace
}  // namespace konvert::test
