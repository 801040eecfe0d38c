// The parallel run against the one-thread run of the real binary: the same
// database, log, console text and exit code on every input and after every
// failure; a key press or a stop signal in the middle of a parallel run
// leaves exactly the games the console shows, and shows none read ahead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/big_corpus.h"
#include "support/real_corpus.h"

namespace konvert::test {
namespace {

// What one run leaves: its exit, its console text and its files.
struct run_trace {
    run_output r;
    std::string index, games, log;
    bool has_log = false;
};

// Converts `pgn` (a name in `cwd`) into the database "db" there; the log
// lands beside the PGN name.
run_trace convert(const std::string& cwd, const std::string& pgn, int jobs) {
    run_request request;
    request.args = {"-j", std::to_string(jobs), pgn, "db"};
    request.cwd  = cwd;
    run_trace trace;
    trace.r               = run_binary(request);
    trace.index           = read_file(cwd + "/DB.I30");
    trace.games           = read_file(cwd + "/DB.G30");
    const std::string log = cwd + "/" + pgn.substr(0, pgn.find('.')) + ".log";
    trace.has_log         = file_present(log);
    trace.log             = read_file(log);
    return trace;
}

// Equal texts, or the first differing offset with a window of both sides.
testing::AssertionResult same_text(const std::string& what, const std::string& expected,
                                   const std::string& actual) {
    if (expected == actual)
        return testing::AssertionSuccess();
    const auto first = static_cast<std::size_t>(
        std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end()).first
        - expected.begin());
    const std::size_t from = first < 16 ? 0 : first - 16;
    return testing::AssertionFailure()
           << what << " differs at offset " << first << " (sizes " << expected.size() << " and "
           << actual.size() << ")\n  one thread: " << hex_bytes(expected.substr(from, 40))
           << "\n  parallel:   " << hex_bytes(actual.substr(from, 40));
}

void expect_same_run(const run_trace& one, const run_trace& parallel) {
    EXPECT_EQ(one.r.signal, 0);
    EXPECT_EQ(parallel.r.signal, 0);
    EXPECT_EQ(one.r.exit_code, parallel.r.exit_code) << parallel.r.err;
    EXPECT_TRUE(same_text("standard output", one.r.out, parallel.r.out));
    EXPECT_TRUE(same_text("standard error", one.r.err, parallel.r.err));
    EXPECT_TRUE(same_text("index", one.index, parallel.index));
    EXPECT_TRUE(same_text("games", one.games, parallel.games));
    EXPECT_EQ(one.has_log, parallel.has_log);
    EXPECT_TRUE(same_text("log", one.log, parallel.log));
}

// Converts `pgn_file` once on one thread and once with each of `jobs`
// workers, each run in a directory of its own with the PGN file linked in
// under the same name, and compares every run with the first.
void expect_same_as_one_thread(const std::string& pgn_file, const std::vector<int>& jobs) {
    const std::string name = std::filesystem::path(pgn_file).filename().string();
    temp_dir one_dir;
    ASSERT_TRUE(one_dir.ok());
    std::filesystem::create_symlink(pgn_file, one_dir / name);
    const run_trace one = convert(one_dir.path(), name, 1);
    for (const int n : jobs) {
        SCOPED_TRACE("-j " + std::to_string(n));
        temp_dir dir;
        ASSERT_TRUE(dir.ok());
        std::filesystem::create_symlink(pgn_file, dir / name);
        expect_same_run(one, convert(dir.path(), name, n));
    }
}

TEST(parallel_run, a_bad_jobs_value_is_named_before_the_usage_and_nothing_is_created) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn_game("A", "B", legal_moves)));
    run_request request;
    request.args       = {"games.pgn", "-j", "lots"};
    request.cwd        = dir.path();
    const run_output r = run_binary(request);
    EXPECT_EQ(r.exit_code, 64);
    EXPECT_EQ(r.out, "");
    const std::string named =
        "konvert: -j lots: the number of jobs must be a whole number from 0 to 256\nUsage: ";
    EXPECT_EQ(r.err.substr(0, named.size()), named) << r.err;
    EXPECT_NE(r.err.find("-j, --jobs N"), std::string::npos) << r.err;
    EXPECT_FALSE(file_present(dir / "GAMES.I30"));
}

TEST(parallel_run, every_file_of_the_real_corpus_as_on_one_thread) {
    const std::vector<std::string> files = real_corpus_files();
    if (files.empty())
        GTEST_SKIP() << "the shared corpus is not here: " << real_corpus_dir();
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        expect_same_as_one_thread(file, {4});
    }
}

TEST(parallel_run, a_big_file_as_on_one_thread) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::string why;
    const std::string file = big_corpus_file(dir, "big-online-clock", why);
    if (file.empty())
        GTEST_SKIP() << why;
    expect_same_as_one_thread(file, {2, 8});
}

// Small inputs, each with a turn that the parallel run must take as the
// one-thread run does: lines raised while reading and while playing, games
// that end the input in odd ways, more games than the ring has slots.
std::string knight_dance(int half_moves) {
    static const char* const moves[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    std::string text;
    for (int i = 0; i < half_moves; ++i) {
        if (i % 2 == 0)
            text += std::to_string(i / 2 + 1) + ". ";
        text += std::string(moves[i % 4]) + " ";
    }
    return text + "*";
}

std::string mixed_games(int count) {
    std::string pgn;
    for (int i = 1; i <= count; ++i) {
        std::string moves = legal_moves;
        if (i % 7 == 3)
            moves = illegal_moves;  // "  Illegal Move!!" from the playing
        else if (i % 11 == 5)
            moves = "1. O-O *";  // refused by the board: "  move: ... illegal!!"
        else if (i % 97 == 13)
            moves = knight_dance(300);  // too many half-moves for a record
        else if (i % 89 == 7)
            moves = knight_dance(520);  // more words than the reader holds
        pgn += pgn_game("White " + std::to_string(i), i % 5 == 0 ? "" : "Black", moves);
    }
    return pgn;
}

struct input_case {
    const char* name;
    std::string pgn;
};
void PrintTo(const input_case& c, std::ostream* os) {
    *os << c.name;
}

std::vector<input_case> input_cases() {
    const std::string two = pgn_game("A", "B", legal_moves) + pgn_game("C", "D", illegal_moves);
    return {
        {"empty_input", ""},
        {"one_game", pgn_game("A", "B", legal_moves)},
        {"more_games_than_slots_with_lines_of_both_stages", mixed_games(3000)},
        {"comment_left_open_at_the_end", two + "[White \"E\"]\n\n1. e4 { never closed\n"},
        {"variation_left_open_at_the_end", two + "[White \"E\"]\n\n1. e4 (1. d4 d5\n"},
        {"last_line_without_a_line_break", two + "[White \"E\"]\n\n1. e4 e5 *"},
        {"tags_only_at_the_end", two + "[White \"E\"]\n[Black \"F\"]\n"},
        {"only_omitted_games", pgn_game("A", "B", illegal_moves) + pgn_game("C", "", "1. O-O *")},
        {"a_line_too_long_among_games",
         two + pgn_game("E", "F", "1. e4 " + std::string(1100000, 'x') + " *") + two},
    };
}

class parallel_input : public testing::TestWithParam<input_case> {};

TEST_P(parallel_input, files_and_console_as_on_one_thread) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string pgn = dir / "games.pgn";
    ASSERT_TRUE(write_file(pgn, GetParam().pgn));
    expect_same_as_one_thread(pgn, {2, 7});
}

INSTANTIATE_TEST_SUITE_P(parallel_run, parallel_input, testing::ValuesIn(input_cases()),
                         [](const auto& p) { return std::string(p.param.name); });

// Failures in the middle of the run end it at the same game, with the same
// lines and the same database kept, whatever the number of threads. Each
// size of the small disk stops the run at another point.
TEST(parallel_run, a_full_disk_ends_the_run_as_on_one_thread) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir / "games.pgn", mixed_games(3000)));
    for (std::size_t size_kib = 8; size_kib <= 56; size_kib += 16) {
        SCOPED_TRACE("disk of " + std::to_string(size_kib) + " KiB");
        small_tmpfs disk(size_kib * 1024);
        if (!disk.mounted())
            GTEST_SKIP() << disk.reason();
        // Both runs in the same place, so that the failure lines name the
        // same files.
        std::filesystem::create_symlink(dir / "games.pgn", disk / "games.pgn");
        const run_trace one = convert(disk.path(), "games.pgn", 1);
        EXPECT_EQ(one.r.exit_code, 74) << one.r.err;
        for (const char* output : {"DB.I30", "DB.G30", "games.log"})
            std::filesystem::remove(disk / output);
        expect_same_run(one, convert(disk.path(), "games.pgn", 4));
    }
}

TEST(parallel_run, a_console_failure_ends_the_run_as_on_one_thread) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir / "games.pgn", mixed_games(2000)));
    small_tmpfs disk(8192);
    if (!disk.mounted())
        GTEST_SKIP() << disk.reason();
    run_trace traces[2];
    for (const int jobs : {1, 4}) {
        const int out = ::open((disk / "transcript").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(out, 0);
        run_request request;
        request.args      = {"-j", std::to_string(jobs), "games.pgn", "db"};
        request.cwd       = dir.path();
        request.stdout_fd = out;
        run_trace& trace  = traces[jobs == 1 ? 0 : 1];
        trace.r           = run_binary(request);
        ::close(out);
        trace.r.out = read_file(disk / "transcript");
        trace.index = read_file(dir / "DB.I30");
        trace.games = read_file(dir / "DB.G30");
        trace.log   = read_file(dir / "games.log");
        std::filesystem::remove(disk / "transcript");
    }
    EXPECT_EQ(traces[0].r.exit_code, 28) << traces[0].r.err;
    expect_same_run(traces[0], traces[1]);
}

// A stop in the middle of a parallel run, from a key on the terminal or a
// signal: the run ends between two games, and its console text, database and
// log are those of the one-thread run up to the last game the console shows.
struct stop_case {
    const char* name;
    int signal_number;  // 0: a key press
    int exit_code;
};
void PrintTo(const stop_case& c, std::ostream* os) {
    *os << c.name;
}
const stop_case stop_cases[] = {
    {"key_press", 0, 0},
    {"sigint", SIGINT, 130},
};

class parallel_stop : public testing::TestWithParam<stop_case> {};

// The games file's length after `games` games, from the index.
std::size_t games_length(const std::string& index, std::int64_t games) {
    return entry_at(index, static_cast<std::size_t>(games));
}

// The log lines of the games up to number `examined`.
std::string log_up_to(const std::string& log, std::int64_t examined) {
    std::string kept;
    std::size_t at = 0;
    while (at < log.size()) {
        const std::size_t end     = log.find('\n', at) + 1;
        const std::string line    = log.substr(at, end - at);
        const std::int64_t number = std::stoll(line.substr(0, 6));
        if (number > examined)
            break;
        kept += line;
        at = end;
    }
    return kept;
}

TEST_P(parallel_stop, leaves_the_games_the_console_shows_and_no_game_read_ahead) {
    pseudo_terminal pty;
    if (!pty.ok())
        GTEST_SKIP() << "no pseudo-terminal can be opened here";
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    constexpr int game_count = 60000;
    ASSERT_TRUE(write_file(dir / "games.pgn", mixed_games(game_count)));
    const run_trace one = convert(dir.path(), "games.pgn", 1);
    ASSERT_EQ(one.r.exit_code, 0) << one.r.err;
    for (const char* output : {"DB.I30", "DB.G30", "games.log"})
        std::filesystem::remove(dir / output);
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);

    run_request request;
    request.args            = {"-j", "4", "games.pgn", "db"};
    request.cwd             = dir.path();
    request.stdin_fd        = pty.slave;
    const int signal_number = GetParam().signal_number;
    const int master        = pty.master;
    // The stop comes once the first thousand games are out, far from the end.
    request.on_output = [signal_number, master](pid_t pid, const std::string& out) {
        if (out.find("\r         1000  Games examined") == std::string::npos)
            return false;
        if (signal_number != 0)
            ::kill(pid, signal_number);
        else if (::write(master, "k", 1) != 1)
            ADD_FAILURE() << "the key could not be typed";
        return true;
    };
    run_trace stopped;
    stopped.r     = run_binary(request);
    stopped.index = read_file(dir / "DB.I30");
    stopped.games = read_file(dir / "DB.G30");
    stopped.log   = read_file(dir / "games.log");

    EXPECT_EQ(stopped.r.signal, 0);
    EXPECT_EQ(stopped.r.exit_code, GetParam().exit_code) << stopped.r.err;
    std::int64_t examined, omitted;
    last_progress(stopped.r.out, examined, omitted);
    ASSERT_GE(examined, 1000);
    EXPECT_LT(examined, game_count) << "the stop came after the last game";
    // The console: the one-thread text up to the progress line of the last
    // game written, and nothing of a game beyond it.
    const std::string shown = progress(examined, omitted);
    ASSERT_GE(stopped.r.out.size(), shown.size());
    EXPECT_EQ(stopped.r.out.substr(stopped.r.out.size() - shown.size()), shown);
    EXPECT_TRUE(
        same_text("standard output", one.r.out.substr(0, stopped.r.out.size()), stopped.r.out));
    // The database and the log: those of the one-thread run up to that game.
    const std::int64_t written = examined - omitted;
    EXPECT_EQ(consistent_games(dir / "DB.I30", dir / "DB.G30"), written);
    EXPECT_TRUE(same_text("index", one.index.substr(0, static_cast<std::size_t>(written + 1) * 4),
                          stopped.index));
    EXPECT_TRUE(
        same_text("games", one.games.substr(0, games_length(one.index, written)), stopped.games));
    EXPECT_TRUE(same_text("log", log_up_to(one.log, examined), stopped.log));

    termios after{};
    ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "the terminal is put back";
    EXPECT_EQ(pty.waiting_input(), signal_number == 0 ? "k" : "") << "the key stays for the shell";
}

INSTANTIATE_TEST_SUITE_P(parallel_run, parallel_stop, testing::ValuesIn(stop_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace konvert::test
