// Failures of the real binary: each ends with its own exit code and a line
// naming the file and the reason, never touches the PGN input, and leaves a
// consistent database whatever stopped the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace konvert::test {
namespace {

// GoogleTest builds a new fixture object for each test, so each test gets a temp_dir of its own
// and files such as GAMES.I30 cannot leak from one test into another. Both run overloads start the
// program inside that directory, which is why the tests can pass bare file names.
class failures : public testing::Test {
  protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test writes files
    // without a usable directory.
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    // The request is taken by value, so setting cwd leaves the caller's copy alone; the const
    // requests in the case tables rely on this.
    run_output run(run_request request) {
        request.cwd = dir.path();
        return run_binary(request);
    }
    run_output run(std::vector<std::string> args) {
        run_request request;
        request.args = std::move(args);
        return run(request);
    }
    temp_dir dir;
};

// The running number gives each game a different White tag, from 1 up to count. Every game uses
// legal_moves, so none should be omitted; a count of 0 gives an empty text.
std::string many_games(int count) {
    std::string pgn;
    for (int i = 1; i <= count; ++i)
        pgn += pgn_game("White player " + std::to_string(i), "Black player", legal_moves);
    return pgn;
}

TEST_F(failures, the_pgn_input_is_never_replaced) {
    const std::string pgn = pgn_game("A", "B", legal_moves) + pgn_game("C", "D", illegal_moves);
    ASSERT_TRUE(write_file(dir / "GAMES.G30", pgn));
    ASSERT_TRUE(write_file(dir / "DB.I30", pgn));
    ASSERT_TRUE(write_file(dir / "games.log", pgn));
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn));
    // The link target is relative and resolves against the link's own directory, so LINKED.I30
    // leads to games.pgn beside it.
    ASSERT_EQ(::symlink("games.pgn", (dir / "LINKED.I30").c_str()), 0);
    struct refusal_case {
        const char* name;
        std::vector<std::string> args;
        std::string input_file, refused_file;
    };
    // The first two cases give no target, so the names come from the source: GAMES.G30 would be
    // its own games file and DB.I30 its own index. The third has a separate target and collides
    // only through the log, and the last collides only once the link is followed.
    const refusal_case cases[] = {
        {"games_file", {"GAMES.G30"}, "GAMES.G30", "GAMES.G30"},
        {"index_file", {"DB.I30"}, "DB.I30", "DB.I30"},
        {"log_file", {"games.log", "other"}, "games.log", "games.log"},
        {"index_is_a_link_to_the_input", {"games.pgn", "linked"}, "games.pgn", "LINKED.I30"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        const run_output r = run(c.args);
        EXPECT_EQ(r.exit_code, 77);
        EXPECT_EQ(r.out, start_up_lines());
        // In the link case the message must name LINKED.I30, the file refused, and not games.pgn
        // behind it.
        EXPECT_NE(r.err.find(c.refused_file + ": is the PGN input file"), std::string::npos)
            << r.err;
        EXPECT_EQ(read_file(dir / c.input_file), pgn);
    }
    // Nothing was created by any of them.
    EXPECT_FALSE(file_present(dir / "GAMES.I30"));
    // Here the index is what gets refused, so this fails if the games file was created before the
    // index was checked.
    EXPECT_FALSE(file_present(dir / "DB.G30"));
    EXPECT_FALSE(file_present(dir / "OTHER.I30"));
    EXPECT_FALSE(file_present(dir / "LINKED.G30"));
}

TEST_F(failures, a_write_protected_database_file_is_kept) {
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn_game("A", "B", legal_moves)));
    ASSERT_TRUE(write_file(dir / "GAMES.I30", "keep"));
    // Root is not bound by these mode bits, so the expected refusal needs an ordinary user.
    ASSERT_EQ(::chmod((dir / "GAMES.I30").c_str(), 0444), 0);
    const run_output r = run({"games.pgn"});
    EXPECT_EQ(r.exit_code, 73);
    // Standard output names the source file, while the line on standard error names the file that
    // really failed.
    EXPECT_EQ(r.out, start_up_lines() + "\nIO-error while opening games.pgn\n");
    EXPECT_EQ(r.err, "konvert: " + (dir / "GAMES.I30") + ": Permission denied\n");
    EXPECT_EQ(read_file(dir / "GAMES.I30"), "keep");
    EXPECT_FALSE(file_present(dir / "GAMES.G30"));
}

TEST_F(failures, console_failures_at_the_start_end_with_their_error_number) {
    ASSERT_TRUE(write_file(dir / "games.pgn", many_games(3)));
    // Opening /dev/full succeeds, but every write to it fails with ENOSPC.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    // A directory can be opened for reading, but read() on it fails with EISDIR.
    const int root = ::open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(root, 0);
    struct console_case {
        const char* name;
        run_request request;
        int code;
        std::string reason;
    };
    run_request to_full;
    to_full.args      = {"games.pgn"};
    to_full.stdout_fd = full;
    run_request closed;
    closed.args         = {"games.pgn"};
    closed.close_stdout = true;
    run_request from_dir;
    // Without arguments the program has to ask for the file name, which makes it read standard
    // input.
    from_dir.stdin_fd          = root;
    // The codes are Linux errno values: 28 is ENOSPC, 9 is EBADF and 21 is EISDIR.
    const console_case cases[] = {
        {"output_to_a_full_device", to_full, 28, "standard output: No space left on device"},
        {"output_closed", closed, 9, "standard output: Bad file descriptor"},
        {"input_is_a_directory", from_dir, 21, "standard input: Is a directory"},
    };
    for (const console_case& c : cases) {
        SCOPED_TRACE(c.name);
        const run_output r = run(c.request);
        EXPECT_EQ(r.exit_code, c.code);
        EXPECT_NE(r.err.find(c.reason + " (run-time error " + std::to_string(c.code) + ")"),
                  std::string::npos)
            << r.err;
        // The start-up lines failed (or the answer): nothing was created.
        EXPECT_FALSE(file_present(dir / "GAMES.I30"));
    }
    ::close(full);
    ::close(root);
}

TEST_F(failures, a_console_failure_during_the_run_leaves_a_consistent_database) {
    // Standard output on a disk that holds the start-up lines and some
    // progress lines, but not those of every game.
    small_tmpfs disk(8192);
    if (!disk.mounted())
        GTEST_SKIP() << disk.reason();
    // The PGN file and the database stay in dir, so only the console output runs out of space. A
    // progress line with one-digit counters takes 45 bytes, so 8192 bytes hold fewer than 183 of
    // them, far from 2000.
    ASSERT_TRUE(write_file(dir / "games.pgn", many_games(2000)));
    const int out = ::open((disk / "transcript").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out, 0);
    run_request request;
    request.args       = {"games.pgn"};
    request.stdout_fd  = out;
    const run_output r = run(request);
    ::close(out);
    EXPECT_EQ(r.exit_code, 28);
    EXPECT_NE(r.err.find("standard output: No space left on device (run-time error 28)"),
              std::string::npos)
        << r.err;
    const std::int64_t kept = consistent_games(dir / "GAMES.I30", dir / "GAMES.G30");
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 2000);
}

TEST_F(failures, a_log_that_cannot_be_written_ends_the_run_with_a_consistent_database) {
    // The illegal game stands between two legal ones, so the log is first needed after one game
    // has been stored.
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn_game("A", "B", legal_moves)
                                                  + pgn_game("C", "D", illegal_moves)
                                                  + pgn_game("E", "F", legal_moves)));
    ASSERT_EQ(::mkdir((dir / "games.log").c_str(), 0755), 0);  // cannot be created as a file
    const run_output r = run({"games.pgn"});
    EXPECT_EQ(r.exit_code, 21);
    EXPECT_NE(r.err.find("games.log: Is a directory (run-time error 21)"), std::string::npos)
        << r.err;
    // One game means two index entries, 0 and the length of the games file; the third game must
    // not have been added.
    EXPECT_EQ(consistent_games(dir / "GAMES.I30", dir / "GAMES.G30"), 1);
}

// Each size of the small disk stops the run at another point: in the games
// file or the index, inside a game's bytes or between games.
TEST_F(failures, a_full_disk_ends_with_a_message_and_the_complete_games) {
    const std::string pgn = many_games(3000);
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn));
    // This run on the ordinary disk is the reference for the prefix comparisons below.
    const run_output full_run = run({"games.pgn", "full"});
    ASSERT_EQ(full_run.exit_code, 0) << full_run.err;
    const std::string full_index = read_file(dir / "FULL.I30");
    const std::string full_games = read_file(dir / "FULL.G30");
    ASSERT_GT(full_games.size(), 64u * 1024) << "the games must not fit on the small disk";

    for (std::size_t size_kib = 8; size_kib <= 64; size_kib += 8) {
        SCOPED_TRACE("disk of " + std::to_string(size_kib) + " KiB");
        small_tmpfs disk(size_kib * 1024);
        if (!disk.mounted())
            GTEST_SKIP() << disk.reason();
        const run_output r = run({"games.pgn", disk / "db"});
        // A full disk under the database gives 74, unlike a full console, which gives 28.
        EXPECT_EQ(r.exit_code, 74);
        EXPECT_NE(r.err.find(": No space left on device\n"), std::string::npos) << r.err;
        const std::int64_t kept = consistent_games(disk / "DB.I30", disk / "DB.G30");
        // Once a block of games has gone to disk, so have their index entries.
        if (size_kib >= 16) {
            EXPECT_GT(kept, 0);
        }
        // The games kept are the first ones of the full run, byte for byte.
        const std::string index = read_file(disk / "DB.I30");
        const std::string games = read_file(disk / "DB.G30");
        // Index entries count from the start of the games file, so a shortened run must yield a
        // prefix. With 10 games kept, the index has 11 entries, and its 44 bytes must equal the
        // first 44 of the full one.
        EXPECT_EQ(index, full_index.substr(0, index.size()));
        EXPECT_EQ(games, full_games.substr(0, games.size()));
        EXPECT_EQ(read_file(dir / "games.pgn"), pgn);
    }
}

TEST_F(failures, a_stop_signal_ends_the_run_between_games) {
    ASSERT_TRUE(write_file(dir / "games.pgn", many_games(20000)));
    struct signal_case {
        const char* name;
        int signal_number;
        int code;
    };
    // The codes are 128 plus the signal number: SIGINT is 2 and SIGTERM is 15.
    const signal_case cases[] = {{"sigint", SIGINT, 130}, {"sigterm", SIGTERM, 143}};
    for (const signal_case& c : cases) {
        SCOPED_TRACE(c.name);
        run_request request;
        request.args = {"games.pgn"};
        // Sent once the first progress lines arrive, far from the last game.
        const int signal_number = c.signal_number;
        request.on_output       = [signal_number](pid_t pid, const std::string& out) {
            if (out.find("Games examined") == std::string::npos)
                return false;
            ::kill(pid, signal_number);
            return true;
        };
        const run_output r = run(request);
        // The program must catch the signal and exit by itself; being killed by it would not give
        // an exit code.
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_code, c.code) << r.err;
        EXPECT_EQ(r.err.find("konvert: stopped by signal " + std::to_string(c.signal_number)), 0u)
            << r.err;
        const std::int64_t kept = consistent_games(dir / "GAMES.I30", dir / "GAMES.G30");
        EXPECT_GT(kept, 0);
        EXPECT_LT(kept, 20000);
        std::int64_t examined, omitted;
        last_progress(r.out, examined, omitted);
        // All games are legal, so the last progress line must count exactly the games stored. The
        // second case reuses the same target, so this also shows that its database replaced the
        // first one.
        EXPECT_EQ(kept, examined);
    }
}

TEST_F(failures, a_stop_signal_at_the_prompt_creates_nothing) {
    // A prompt that is never answered: the test holds the pipe open.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    run_request request;
    request.stdin_fd  = fds[0];
    // Waiting for the prompt makes sure the signal arrives after start-up, when the program is
    // asking for a name.
    request.on_output = [](pid_t pid, const std::string& out) {
        if (out.find("Type name of PGN-file:") == std::string::npos)
            return false;
        ::kill(pid, SIGINT);
        return true;
    };
    const run_output r = run(request);
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(r.exit_code, 130);
    // The test writes no file itself, so any entry found here would come from the program.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace konvert::test
