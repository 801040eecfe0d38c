// The console dialogue of the real binary: start-up lines, names from the
// command line or from the prompts, the completed PGN name, the progress line
// from column 10, help and version, and where the files land.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace konvert::test {
namespace {

// Drives the real program as a user would and checks what each run leaves behind: exit code, both
// output streams and files. GoogleTest builds a new fixture object for every test, so the runs of
// one test share one temporary directory while different tests do not. A test first puts its input
// there, then starts the program through the run helper with that directory as its working
// directory, and last looks at the results. Relative names in arguments and prompt answers
// therefore land where the checks look for them.
class dialogue : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps GoogleTest from running the test body, so no test works
        // without its directory or the binary.
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(file_present(konvert_binary())) << "no binary at " << konvert_binary();
    }
    // The default empty input leaves nothing to answer a prompt with, which suits runs that have
    // their names as arguments.
    run_output run(std::vector<std::string> args, std::string input = "") {
        run_request request;
        request.args  = std::move(args);
        request.input = std::move(input);
        request.cwd   = dir.path();
        return run_binary(request);
    }
    temp_dir dir;
};

TEST_F(dialogue, names_on_the_command_line) {
    ASSERT_TRUE(write_file(dir / "games.pgn",
                           pgn_game("A", "B", legal_moves) + pgn_game("C", "D", legal_moves)));
    const run_output r = run({"games.pgn"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // One progress line follows each game and a final one repeats the totals, so two games give 1,
    // 2, 2.
    EXPECT_EQ(r.out, start_up_lines() + "\n" + progress(1, 0) + progress(2, 0) + progress(2, 0));
    EXPECT_EQ(r.err, "");
    // The database takes the PGN name in upper case, while a log keeps its spelling. With two
    // legal games no log is created.
    EXPECT_EQ(consistent_games(dir / "GAMES.I30", dir / "GAMES.G30"), 2);
    EXPECT_FALSE(file_present(dir / "games.log"));
}

TEST_F(dialogue, both_names_from_the_prompts) {
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn_game("A", "B", legal_moves)));
    ASSERT_EQ(::mkdir((dir / "db").c_str(), 0755), 0);
    // The first answer lacks its extension; the second names a directory.
    const run_output r = run({}, "games\ndb/new.x\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, start_up_lines() + "Type name of PGN-file:       \n"
                         + "Name of new database file:   \n" + "\n" + progress(1, 0)
                         + progress(1, 0));
    // Only the last part of the answer is changed: db/new.x loses its extension and becomes
    // db/NEW, and the directory keeps its case.
    EXPECT_EQ(consistent_games(dir / "db/NEW.I30", dir / "db/NEW.G30"), 1);
}

TEST_F(dialogue, an_empty_second_answer_names_the_database_after_the_pgn_file) {
    ASSERT_TRUE(write_file(dir / "Games.2024.pgn", pgn_game("A", "B", legal_moves)));
    // The second newline is the empty answer. The database name ends at the first dot, so
    // Games.2024.pgn gives GAMES.
    const run_output r = run({}, "Games.2024.pgn\n\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(consistent_games(dir / "GAMES.I30", dir / "GAMES.G30"), 1);
}

TEST_F(dialogue, a_comment_left_open_at_the_end_is_reported_once_after_the_last_game) {
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn_game("A", "B", legal_moves)
                                                  + pgn_game("C", "D", "1. e4 { never closed")));
    const run_output r = run({"games.pgn"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // One line, behind the final progress line, naming the game it opened in.
    const std::string last = progress(2, 0);
    // The same progress text appears twice at the end of the run, so the search goes backwards to
    // find the final one.
    const auto end         = r.out.rfind(last);
    ASSERT_NE(end, std::string::npos) << r.out;
    const std::string message = r.out.substr(end + last.size());
    // The first newline must also be the last character, which means exactly one line. An empty
    // message would pass too, because size() - 1 wraps round to npos; the search for the game
    // number below then fails.
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
    EXPECT_NE(message.find('2'), std::string::npos) << message;
}

TEST_F(dialogue, a_missing_pgn_file_is_named_completed) {
    struct missing_case {
        const char* name;
        std::vector<std::string> args;
        std::string input, expected_out;
    };
    // The completed name is expected whether it came from an argument or a prompt. When the input
    // ends at once, the empty name still gets its extension and is reported as .pgn.
    const missing_case cases[] = {
        {"argument", {"nothing"}, "", start_up_lines() + "nothing.pgn Does not exist\n"},
        {"extension_replaced",
         {"nothing.txt"},
         "",
         start_up_lines() + "nothing.pgn Does not exist\n"},
        {"prompt",
         {},
         "nothing\n\n",
         start_up_lines() + "Type name of PGN-file:       \nName of new database file:   \n"
             + "nothing.pgn Does not exist\n"},
        {"input_ends_at_the_prompt",
         {},
         "",
         start_up_lines() + "Type name of PGN-file:       \nName of new database file:   \n"
             + ".pgn Does not exist\n"},
    };
    for (const missing_case& c : cases) {
        SCOPED_TRACE(c.name);
        const run_output r = run(c.args, c.input);
        EXPECT_EQ(r.exit_code, 66);
        EXPECT_EQ(r.out, c.expected_out);
        // The dialogue's own message goes to standard output and the system's reason to standard
        // error.
        EXPECT_NE(r.err.find(": No such file or directory\n"), std::string::npos) << r.err;
    }
    // Nothing is deleted between the runs, so one check after the loop covers all the cases.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a file was created";
}

TEST_F(dialogue, a_directory_is_not_a_pgn_file) {
    ASSERT_EQ(::mkdir((dir / "games").c_str(), 0755), 0);
    // The argument games is completed to games.pgn, so both names exist as directories and neither
    // may be taken for the input.
    ASSERT_EQ(::mkdir((dir / "games.pgn").c_str(), 0755), 0);
    const run_output r = run({"games"});
    EXPECT_EQ(r.exit_code, 66);
    EXPECT_EQ(r.out, start_up_lines() + "games.pgn Does not exist\n");
}

TEST_F(dialogue, a_read_only_pgn_file_is_converted) {
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn_game("A", "B", legal_moves)));
    // Without write permission an ordinary user's open for writing fails, so the input has to be
    // opened for reading only.
    ASSERT_EQ(::chmod((dir / "games.pgn").c_str(), 0444), 0);
    const run_output r = run({"games.pgn"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(consistent_games(dir / "GAMES.I30", dir / "GAMES.G30"), 1);
}

TEST_F(dialogue, names_become_file_names) {
    ASSERT_EQ(::mkdir((dir / "v1.2").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
    // One legal and one illegal game make each run produce both a database entry and a log line.
    const std::string pgn = pgn_game("A", "B", legal_moves) + pgn_game("C", "D", illegal_moves);
    ASSERT_TRUE(write_file(dir / "v1.2/games.pgn", pgn));
    ASSERT_TRUE(write_file(dir / "a:b.pgn", pgn));
    struct name_case {
        const char* name;
        std::vector<std::string> args;
        std::string database, log;  // relative to the test's directory
    };
    // The log stays beside the PGN file whatever the database is called. A second name without a
    // directory lands in the working directory, not next to the PGN file.
    const name_case cases[] = {
        {"dotted_directory_keeps_the_files_in_it",
         {"v1.2/games.pgn"},
         "v1.2/GAMES",
         "v1.2/games.log"},
        {"second_name_with_directory",
         {"v1.2/games.pgn", "out/My.Base"},
         "out/MY",
         "v1.2/games.log"},
        {"second_name_without_directory", {"v1.2/games.pgn", "new"}, "NEW", "v1.2/games.log"},
        {"colon_is_an_ordinary_character", {"a:b.pgn"}, "A:B", "a:b.log"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.name);
        const run_output r = run(c.args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(consistent_games(dir / (c.database + ".I30"), dir / (c.database + ".G30")), 1);
        // Three cases share v1.2/games.log, so the exact match also shows that a run replaces the
        // old log: an appended one would hold two lines by the second case.
        EXPECT_EQ(read_file(dir / c.log), "     2    C - D\r\n");
    }
    // This file would appear if the name were cut at the first dot of the whole path instead of
    // the last part.
    EXPECT_FALSE(file_present(dir / "v1.I30"));
}

TEST_F(dialogue, help_and_version_go_to_standard_output_and_create_nothing) {
    struct option_case {
        const char* name;
        std::vector<std::string> args;
        std::string starts_with;
    };
    // No games.pgn exists here, so the case with a name shows that --help wins before the input is
    // looked for.
    const option_case cases[] = {
        {"help",
         {"--help"},
         "Usage: konvert [-j N] [-q] [--unique[=moves]] [PGN-FILE [DATABASE]]\n"},
        {"short_help",
         {"-h"},
         "Usage: konvert [-j N] [-q] [--unique[=moves]] [PGN-FILE [DATABASE]]\n"},
        {"help_with_names", {"games.pgn", "--help"}, "Usage: konvert"},
        {"version",
         {"--version"},
         "KONVERT 1.0.0 - converts PGN chess games into a new G30 database\n"},
    };
    for (const option_case& c : cases) {
        SCOPED_TRACE(c.name);
        const run_output r = run(c.args);
        EXPECT_EQ(r.exit_code, 0);
        // substr stops at the end of a shorter output, so too little text fails the comparison
        // instead of throwing.
        EXPECT_EQ(r.out.substr(0, c.starts_with.size()), c.starts_with);
        EXPECT_EQ(r.err, "");
    }
    // The loop compares only the beginning; this makes sure that nothing follows the version line.
    EXPECT_EQ(run({"--version"}).out,
              "KONVERT 1.0.0 - converts PGN chess games into a new G30 database\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace konvert::test
