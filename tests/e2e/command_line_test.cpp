// Command lines as a new user types them, for both tools: each with the exit
// code, the files the run leaves and what standard error says.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace konvert::test {
namespace {

// Runs the converter, g30dump or one after the other in a fresh directory for each row of a table,
// then compares the directory's whole listing, the exit code and a piece of standard error with
// the row. When both run, the second reads what the first wrote, and its result replaces the first
// one's, so a failed conversion shows only through the files or through the dump. A separate test
// holds the converter's help text against the exit codes in the README.
struct command_case {
    const char* name;
    std::vector<std::string> konvert;  // run first when not empty
    std::vector<std::string> g30dump;  // then this, when not empty
    int exit_code;                     // of the last run
    std::vector<std::string> files;    // every file and directory afterwards, sorted
    std::string err;                   // standard error of the last run holds this
};

// Every path below the directory, relative, sorted; directories end in "/".
std::vector<std::string> tree(const std::string& root) {
    // The iterator gives no fixed order, hence the sort. The slash keeps a directory from passing
    // for a file of the same name.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        names.push_back(std::filesystem::relative(entry.path(), root).string()
                        + (entry.is_directory() ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
}

// The dump rows rely on there being exactly two games: "1-5" has to fail at game 5, while "2-"
// ends at game 2.
const std::string two_games = pgn_game("A", "B", legal_moves) + pgn_game("C", "D", legal_moves);

class command_lines : public ::testing::TestWithParam<command_case> {};

TEST_P(command_lines, end_with_their_code_and_files) {
    const command_case& c = GetParam();
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir / "games.pgn", two_games));
    // A real input whose name looks like an option, for the row that puts "--" before it.
    ASSERT_TRUE(write_file(dir / "-g.pgn", two_games));
    ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
    // A directory with a PGN file's name, which has to be refused as input.
    ASSERT_EQ(::mkdir((dir / "dir.pgn").c_str(), 0755), 0);
    run_output r;
    if (!c.konvert.empty()) {
        run_request request;
        request.args = c.konvert;
        // Rows use relative names, so the run has to start here for its files to appear in the
        // listing.
        request.cwd  = dir.path();
        r            = run_binary(request);
    }
    if (!c.g30dump.empty()) {
        run_request request;
        request.args   = c.g30dump;
        request.cwd    = dir.path();
        request.binary = std::string(KONVERT_BINARY_DIR) + "/g30dump";
        r              = run_binary(request);
    }
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    std::vector<std::string> expected = c.files;
    // Rows name only what the runs add; the four entries made above are expected too, so a run
    // that removes an input fails. For "-g.pgn" the sorted whole is -G.G30, -G.I30, -g.pgn,
    // dir.pgn/, games.pgn, out/.
    for (const char* always : {"-g.pgn", "dir.pgn/", "games.pgn", "out/"})
        expected.push_back(always);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tree(dir.path()), expected);
    // An empty text is found in any string, so a row without a message leaves standard error
    // unchecked.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    // No run names a file by an extension alone.
    EXPECT_FALSE(file_present(dir / ".I30"));
    EXPECT_FALSE(file_present(dir / "out/.I30"));
}

// The listing is complete, so rows with code 64 also demand that a refused command line leaves
// nothing behind, and successful ones that no games.log appears.
const command_case command_cases[] = {
    {"unknown_short_option", {"-x", "games.pgn"}, {}, 64, {}, "konvert: -x: unknown option"},
    {"unknown_long_option", {"games.pgn", "--verbose"}, {}, 64, {}, "Usage: konvert"},
    {"dash_name_after_double_dash", {"--", "-g.pgn"}, {}, 0, {"-G.G30", "-G.I30"}, ""},
    {"empty_database_name", {"games.pgn", ""}, {}, 0, {"GAMES.G30", "GAMES.I30"}, ""},
    {"database_name_without_bare_name",
     {"games.pgn", "out/"},
     {},
     0,
     {"out/GAMES.G30", "out/GAMES.I30"},
     ""},
    {"database_name_of_an_extension_only",
     {"games.pgn", ".db"},
     {},
     0,
     {"GAMES.G30", "GAMES.I30"},
     ""},
    {"pgn_name_is_a_directory", {"dir.pgn"}, {}, 66, {}, "konvert: dir.pgn: is a directory"},
    {"report_is_the_log",
     {"--report", "games.log", "games.pgn"},
     {},
     64,
     {},
     "konvert: games.log: is also an output of this run"},
    {"rejects_is_the_report",
     {"--report", "r", "--rejects", "r", "games.pgn"},
     {},
     64,
     {},
     "konvert: r: is also an output of this run"},
    {"rejects_of_standard_input",
     {"--rejects", "x.pgn", "-", "db"},
     {},
     0,
     {"DB.G30", "DB.I30", "x.pgn"},
     ""},
    {"rejects_of_several_plain_inputs",
     {"--rejects", "x.pgn", "-o", "db", "games.pgn", "games.pgn"},
     {},
     0,
     {"DB.G30", "DB.I30", "x.pgn"},
     ""},
    {"output_without_bare_name",
     {"-o", "out/", "games.pgn"},
     {},
     0,
     {"out/GAMES.G30", "out/GAMES.I30"},
     ""},
    {"dump_by_konverts_name",
     {"games.pgn", "out/My.Base"},
     {"--check", "out/My.Base"},
     0,
     {"out/MY.G30", "out/MY.I30"},
     ""},
    {"dump_a_range_past_the_end",
     {"games.pgn", "db"},
     {"--games", "1-5", "db"},
     1,
     {"DB.G30", "DB.I30"},
     "no game 5, the database holds 2 games"},
    {"dump_a_range_to_the_end",
     {"games.pgn", "db"},
     {"--games", "2-", "db"},
     0,
     {"DB.G30", "DB.I30"},
     ""},
    {"dump_a_game_past_the_end",
     {"games.pgn", "db"},
     {"--game", "3", "db"},
     1,
     {"DB.G30", "DB.I30"},
     "no game 3, the database holds 2 games"},
};

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(command_line, command_lines, ::testing::ValuesIn(command_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(command_line, help_lists_every_exit_code_of_the_manual) {
    run_request request;
    request.args       = {"--help"};
    const run_output r = run_binary(request);
    ASSERT_EQ(r.exit_code, 0);
    const std::string readme = read_file(std::string(KONVERT_SOURCE_DIR) + "/README.md");
    // The first column of the README's table of exit codes.
    const std::size_t table = readme.find("| Code | Meaning |");
    ASSERT_NE(table, std::string::npos);
    // The inner search ends the heading row, the outer one the separator row, which leaves the
    // start of the first row of codes.
    std::size_t at = readme.find('\n', readme.find('\n', table) + 1) + 1;
    int rows       = 0;
    while (at < readme.size() && readme[at] == '|') {
        const std::size_t end   = readme.find('|', at + 1);
        // Relies on one space on either side of the code: in "| 64 |" the bars are at 0 and 5, so
        // two characters from 2 give "64".
        const std::string codes = readme.substr(at + 2, end - at - 3);
        EXPECT_NE(r.out.find("  " + codes), std::string::npos) << codes;
        at = readme.find('\n', at) + 1;
        ++rows;
    }
    // Without a minimum, a table that yields no rows would pass with nothing compared.
    EXPECT_GE(rows, 8);
}

}  // namespace
}  // namespace konvert::test
