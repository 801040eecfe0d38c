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

namespace konvert::test {
namespace {

run_output run_tool(const std::string& binary, const temp_dir& dir, std::vector<std::string> args) {
    run_request request;
    request.binary = binary;
    request.args   = std::move(args);
    request.cwd    = dir.path();
    return run_binary(request);
}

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

}  // namespace
}  // namespace konvert::test
