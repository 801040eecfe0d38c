// konvert -> g30dump -> konvert gives the same database, byte for byte, and
// the second run omits nothing: over the real corpus, awkward header values,
// and a big file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/big_corpus.h"
#include "support/database_check.h"

namespace konvert::test {
namespace {

std::size_t count_lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Converts `pgn` (a path) into ONE, exports it as PGN, converts that into
// TWO, and compares; then checks the database and counts the lines of the
// other two formats.
void expect_round_trip(const temp_dir& dir, const std::string& pgn) {
    const run_output first = run_tool(konvert_binary(), dir, {pgn, "one"});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    std::int64_t examined, omitted;
    last_progress(first.out, examined, omitted);
    const std::int64_t games = consistent_games(dir / "ONE.I30", dir / "ONE.G30");
    ASSERT_EQ(games, examined - omitted);

    const run_output dump = run_tool(g30dump_binary(), dir, {"ONE"});
    ASSERT_EQ(dump.exit_code, 0) << dump.err;
    EXPECT_EQ(dump.err, "");
    ASSERT_TRUE(write_file(dir / "back.pgn", dump.out));

    const run_output second = run_tool(konvert_binary(), dir, {"back.pgn", "two"});
    ASSERT_EQ(second.exit_code, 0) << second.err;
    last_progress(second.out, examined, omitted);
    EXPECT_EQ(examined, games);
    EXPECT_EQ(omitted, 0) << second.out;
    EXPECT_FALSE(file_present(dir / "back.log"));
    EXPECT_TRUE(read_file(dir / "ONE.I30") == read_file(dir / "TWO.I30")) << "the indexes differ";
    const std::string one = read_file(dir / "ONE.G30"), two = read_file(dir / "TWO.G30");
    if (one != two) {
        std::size_t i = 0;
        while (i < one.size() && i < two.size() && one[i] == two[i])
            ++i;
        ADD_FAILURE() << "the games files differ first at byte " << i << " (sizes " << one.size()
                      << " and " << two.size() << ")";
    }

    const run_output check = run_tool(g30dump_binary(), dir, {"--check", "ONE"});
    EXPECT_EQ(check.exit_code, 0) << check.err;
    EXPECT_NE(check.out.find(": " + std::to_string(games) + " game"), std::string::npos)
        << check.out;
    const run_output uci = run_tool(g30dump_binary(), dir, {"--format", "uci", "ONE"});
    EXPECT_EQ(count_lines(uci.out), static_cast<std::size_t>(games));
    const run_output json = run_tool(g30dump_binary(), dir, {"--format", "json", "ONE"});
    EXPECT_EQ(count_lines(json.out), static_cast<std::size_t>(games));
}

// Through a link, so that the log beside the PGN file is written in the
// test's directory and never into the corpus.
void expect_round_trip_of(const std::filesystem::path& file) {
    SCOPED_TRACE(file.filename().string());
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string link = dir / "source.pgn";
    std::filesystem::create_symlink(file, link);
    expect_round_trip(dir, link);
}

std::filesystem::path real_corpus() {
    return std::filesystem::path(KONVERT_SHARED_DIR) / "corpus/real";
}

// The file names of the real corpus, sorted; none when it is absent.
std::vector<std::string> corpus_files() {
    std::vector<std::string> files;
    std::error_code absent;
    for (const auto& entry : std::filesystem::directory_iterator(real_corpus(), absent))
        if (entry.path().extension() == ".pgn")
            files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(g30dump_round_trip, the_real_corpus_is_here) {
    if (!std::filesystem::is_directory(real_corpus()))
        GTEST_SKIP() << "the shared corpus is not here, its round trips are left out: "
                     << real_corpus();
    EXPECT_FALSE(corpus_files().empty());
}

// One test per file, so that they run side by side.
class corpus_round_trip : public testing::TestWithParam<std::string> {};

TEST_P(corpus_round_trip, gives_the_same_database) {
    expect_round_trip_of(real_corpus() / GetParam());
}

INSTANTIATE_TEST_SUITE_P(g30dump, corpus_round_trip, testing::ValuesIn(corpus_files()),
                         [](const auto& p) {
                             std::string name = p.param.substr(0, p.param.find('.'));
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(corpus_round_trip);

// The big online file with clock comments (KONVERT_BIG_TESTS=0 leaves it out).
TEST(g30dump_round_trip, big_file) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::string why;
    const std::string file = big_corpus_file(dir, "big-online-clock", why);
    if (file.empty())
        GTEST_SKIP() << why;
    expect_round_trip_of(file);
}

// Names whose stored characters a tag value cannot carry as they are
// (written with the high bit set, which the record drops), and values that
// wrapped when they were stored.
TEST(g30dump_round_trip, awkward_header_values) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string moves = "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7";
    std::string pgn;
    const auto game = [&](const std::string& tags, const std::string& text) {
        pgn += tags + "\n" + text + "\n\n";
    };
    game(
        "[Event \"\xA8Rapid\xA9 \xBB 1\"]\n[White \"a\xA2q\xA2\"]\n[Black \"\xDB"
        "x\xDD\"]",
        moves + " 1-0");
    game(
        "[White \"\xFB\xFD\xBF\x8A\x8D\"]\n[Date \"2056.01.01\"]\n[Round \"128\"]\n"
        "[WhiteElo \"8192\"]\n[BlackElo \"16385\"]\n[Result \"*\"]",
        moves + " *");
    game("[WhiteTitle \"gm\"]\n[BlackTitle \"WFM\"]\n[Result \"1/2-1/2\"]", "1/2-1/2");
    game("[Site \"Site only\"]\n[Black \"b\"]\n[Result \"0-1\"]", moves + " 0-1");
    game("[White \"No result tag\"]", moves + " *");
    ASSERT_TRUE(write_file(dir / "awkward.pgn", pgn));
    expect_round_trip(dir, dir / "awkward.pgn");
}

TEST(g30dump, worked_example_as_pgn) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir / "DB.I30", std::string("\0\0\0\0\0\0\0\x07", 8)));
    ASSERT_TRUE(write_file(dir / "DB.G30", std::string("\x80\x00\x08\x02\x01\x9C\x03", 7)));
    const run_output r = run_tool(g30dump_binary(), dir, {"db.I30"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n"
              "[Black \"?\"]\n[Result \"1-0\"]\n[PlyCount \"2\"]\n\n1. e4 e5 1-0\n\n");
}

TEST(g30dump, help_and_version_go_to_standard_output) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const run_output help = run_tool(g30dump_binary(), dir, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.substr(0, 23), "Usage: g30dump [OPTIONS");
    const run_output version = run_tool(g30dump_binary(), dir, {"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out.substr(0, 14), "g30dump 1.0.0 ");
    EXPECT_EQ(count_lines(version.out), 1u);
}

TEST(g30dump, a_missing_database_is_named_on_standard_error) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const run_output r = run_tool(g30dump_binary(), dir, {"nothing"});
    EXPECT_EQ(r.exit_code, 66);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "g30dump: nothing.I30: No such file or directory\n");
}

}  // namespace
}  // namespace konvert::test
