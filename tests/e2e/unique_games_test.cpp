// Duplicates: a PGN file converted twice into one database with --unique
// (the text twice in one file, or the file named twice as two inputs) gives
// exactly the database of its first copy, on one thread and on several, and
// g30dump --unique over the database with both copies writes the same games.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/database_check.h"
#include "support/real_corpus.h"
#include "support/report_json.h"

namespace konvert::test {
namespace {

TEST(konvert_unique, a_file_twice_gives_its_first_copy_of_each_game) {
    const std::vector<std::string> files = real_corpus_files();
    if (files.empty())
        GTEST_SKIP() << "the real corpus is not in " << real_corpus_dir();
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        temp_dir dir;
        ASSERT_TRUE(dir.ok());
        // Two empty lines between the copies end a last game cut short.
        const std::string text = read_file(file);
        ASSERT_TRUE(write_file(dir / "twice.pgn", text + "\n\n" + text));
        // A copy in the test's directory, so that the log lies there and not
        // beside the shared file.
        ASSERT_TRUE(write_file(dir / "once.pgn", text));
        ASSERT_EQ(run_tool(konvert_binary(), dir, {"--unique", "once.pgn", "once"}).exit_code, 0);
        const std::string once_games = read_file(dir / "ONCE.G30");
        const std::string once_index = read_file(dir / "ONCE.I30");
        for (const char* jobs : {"1", "4"}) {
            SCOPED_TRACE(std::string("-j ") + jobs);
            const run_output run =
                run_tool(konvert_binary(), dir, {"-j", jobs, "--unique", "twice.pgn", "twice"});
            ASSERT_EQ(run.exit_code, 0) << run.err;
            EXPECT_TRUE(read_file(dir / "TWICE.G30") == once_games);
            EXPECT_TRUE(read_file(dir / "TWICE.I30") == once_index);
            // Every game of the second copy is omitted, as a copy or as before.
            std::int64_t examined = 0, omitted = 0;
            last_progress(run.out, examined, omitted);
            EXPECT_EQ(examined - omitted, consistent_games(dir / "TWICE.I30", dir / "TWICE.G30"));
        }
        // The file added with --append to its own database: the games stored
        // count as first copies.
        ASSERT_EQ(run_tool(konvert_binary(), dir, {"--unique", "once.pgn", "added"}).exit_code, 0);
        ASSERT_EQ(run_tool(konvert_binary(), dir, {"--unique", "--append", "once.pgn", "added"})
                      .exit_code,
                  0);
        EXPECT_TRUE(read_file(dir / "ADDED.G30") == once_games);
        EXPECT_TRUE(read_file(dir / "ADDED.I30") == once_index);
        // The file named twice as two inputs of one database.
        ASSERT_EQ(
            run_tool(konvert_binary(), dir, {"--unique", "-o", "inputs", file, file}).exit_code, 0);
        EXPECT_TRUE(read_file(dir / "INPUTS.G30") == once_games);
        EXPECT_TRUE(read_file(dir / "INPUTS.I30") == once_index);
        ASSERT_EQ(run_tool(konvert_binary(), dir, {"twice.pgn", "both"}).exit_code, 0);
        const run_output all_unique = run_tool(g30dump_binary(), dir, {"--unique", "BOTH"});
        const run_output first_copy = run_tool(g30dump_binary(), dir, {"ONCE"});
        EXPECT_TRUE(all_unique.out == first_copy.out);
    }
}

// A copy left out by --unique is an omitted game with the reason "duplicate":
// in the report (at its first tag line, without a word or a position) and in
// the rejects, on one thread and on several; the rejects converted again
// without --unique write it.
TEST(konvert_unique, a_copy_is_reported_and_rejected_as_a_duplicate) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string copy = pgn_game("A", "B", legal_moves);
    // Each game takes seven lines: the copy's first tag is line 15.
    ASSERT_TRUE(write_file(dir / "games.pgn", copy + pgn_game("C", "D", "1. d4 d5 *") + copy
                                                  + pgn_game("E", "F", illegal_moves)));
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        const run_output run = run_tool(konvert_binary(), dir,
                                        {"-j", jobs, "--unique", "--report", "r.json", "--rejects",
                                         "x.pgn", "games.pgn", "db"});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const json_value report = read_report(read_file(dir / "r.json"));
        ASSERT_EQ(report.kind, json_value::object);
        EXPECT_EQ(report["games_written"].as_int(), 2);
        EXPECT_EQ(report["games_omitted"].as_int(), 2);
        EXPECT_EQ(report["reasons"]["duplicate"].as_int(), 1);
        EXPECT_EQ(report["reasons"]["illegal-move"].as_int(), 1);
        ASSERT_EQ(report["omitted"].items.size(), 2u);
        const json_value& duplicate = report["omitted"].items[0];
        EXPECT_EQ(duplicate["reason"].text, "duplicate");
        EXPECT_EQ(duplicate["game"].as_int(), 3);
        EXPECT_EQ(duplicate["line"].as_int(), 15);
        EXPECT_TRUE(duplicate["word"].is_null());
        EXPECT_TRUE(duplicate["fen"].is_null());
        EXPECT_EQ(duplicate["white"].text, "A");
        EXPECT_EQ(report["omitted"].items[1]["reason"].text, "illegal-move");
        const std::string rejects = read_file(dir / "x.pgn");
        EXPECT_NE(rejects.find(copy), std::string::npos) << rejects;
        EXPECT_NE(rejects.find("duplicate"), std::string::npos) << rejects;
    }
    const run_output again = run_tool(konvert_binary(), dir, {"x.pgn", "again"});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    std::int64_t examined = 0, omitted = 0;
    last_progress(again.out, examined, omitted);
    EXPECT_EQ(examined, 2);
    EXPECT_EQ(omitted, 1);
}

}  // namespace
}  // namespace konvert::test
