// A database survives what stops a run: konvert killed with SIGKILL at
// random moments (then g30dump --repair), hand-made torn ends, files that
// cannot be written, a lock held by another program; and it grows by
// --append, in volumes, and by g30merge, byte for byte as one run writes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/database_check.h"
#include "support/real_corpus.h"

extern char** environ;

namespace konvert {
namespace {

using test::file_present;
using test::hex_bytes;
using test::read_file;
using test::run_output;
using test::write_file;

std::string merge_binary() {
    return std::string(KONVERT_BINARY_DIR) + "/g30merge";
}

run_output run_tool(const std::string& binary, std::vector<std::string> args,
                    const std::string& cwd = {}) {
    test::run_request request;
    request.binary = binary;
    request.args   = std::move(args);
    request.cwd    = cwd;
    return test::run_binary(request);
}

run_output konvert(std::vector<std::string> args, const std::string& cwd = {}) {
    return run_tool(test::konvert_binary(), std::move(args), cwd);
}

run_output g30dump(std::vector<std::string> args) {
    return run_tool(test::g30dump_binary(), std::move(args));
}

bool is_prefix(const std::string& part, const std::string& whole) {
    return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

// The real corpus files that make a PGN file of a few megabytes: a run over it
// takes a few tens of milliseconds, so that a kill costs little.
std::string few_megabytes_of_games() {
    std::string pgn;
    for (const char* name :
         {"classic-tal-pgnmentor-crlf.pgn", "online-clock-lichess-db-2021-10-bullet.pgn",
          "online-clock-chesscom-daily-and-coach.pgn"})
        pgn += read_file(test::real_corpus_dir() + "/" + name);
    return pgn;
}

// Where to cut a PGN text in two between games, near its middle: before a
// tag line that follows an empty line. The text's length when it has none.
std::size_t game_boundary_near_middle(const std::string& pgn) {
    for (std::size_t at = pgn.size() / 2; at < pgn.size(); ++at) {
        if (pgn[at] != '[' || at < 2)
            continue;
        const bool after_empty_line = (pgn[at - 1] == '\n' && pgn[at - 2] == '\n')
                                      || (at >= 4 && pgn.compare(at - 4, 4, "\r\n\r\n") == 0);
        if (after_empty_line)
            return at;
    }
    return pgn.size();
}

class durability : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        if (!file_present(test::g30dump_binary()) || !file_present(merge_binary()))
            GTEST_SKIP() << "g30dump and g30merge are not built";
    }
    test::temp_dir dir;
};

// ---- kill -9 at random moments -------------------------------------------

enum class killed_tool { run, append, merge };

struct kill_case {
    const char* name;
    int jobs;
    // run: konvert over the whole file; append: konvert --append of the
    // second half to the first; merge: g30merge of four copies of the
    // whole file's database.
    killed_tool tool;
};

const kill_case kill_cases[] = {
    {"run_j1", 1, killed_tool::run},       {"run_j4", 4, killed_tool::run},
    {"append_j1", 1, killed_tool::append}, {"append_j4", 4, killed_tool::append},
    {"merge", 1, killed_tool::merge},
};

// Kills per case: KONVERT_KILLS (the long form, e.g. 100), else 5, which makes
// about 20 in all.
int kills_per_case() {
    const char* given = std::getenv("KONVERT_KILLS");
    const int n       = given != nullptr ? std::atoi(given) : 0;
    return n > 0 ? n : 5;
}

pid_t spawn_quiet(const std::vector<std::string>& args) {
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs `args` as the kills start it and waits: its exit code, and in `took`
// the microseconds from the start to its end.
int timed_quiet_run(const std::vector<std::string>& args, long& took) {
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid    = spawn_quiet(args);
    int status         = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    took = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - started)
                                 .count());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class killed_runs : public durability, public testing::WithParamInterface<kill_case> {};

// After every kill, g30dump --repair leaves a database that g30dump --check
// finds sound, whose two files are byte prefixes of the complete run's; an
// append keeps the old games whole.
TEST_P(killed_runs, repair_to_a_prefix_of_the_complete_run) {
    const kill_case& c    = GetParam();
    const bool append     = c.tool == killed_tool::append;
    const std::string pgn = few_megabytes_of_games();
    if (pgn.empty())
        GTEST_SKIP() << "the real corpus is not at " << test::real_corpus_dir();
    const std::size_t cut = game_boundary_near_middle(pgn);
    ASSERT_TRUE(write_file(dir / "all.pgn", pgn));
    ASSERT_TRUE(write_file(dir / "first.pgn", pgn.substr(0, cut)));
    ASSERT_TRUE(write_file(dir / "second.pgn", pgn.substr(cut)));
    const std::string jobs = std::to_string(c.jobs);

    ASSERT_EQ(konvert({"-j", jobs, dir / "all.pgn", dir / "full"}).exit_code, 0);
    std::vector<std::string> args;
    if (c.tool == killed_tool::merge) {
        args = {merge_binary(), dir / "db"};
        for (int copy = 0; copy < 4; ++copy)
            args.push_back(dir / "FULL");
        std::vector<std::string> whole(args.begin() + 1, args.end());
        whole[0] = dir / "whole";
        ASSERT_EQ(run_tool(merge_binary(), whole).exit_code, 0);
    }
    const std::string full_index =
        read_file(dir / (c.tool == killed_tool::merge ? "WHOLE.I30" : "FULL.I30"));
    const std::string full_games =
        read_file(dir / (c.tool == killed_tool::merge ? "WHOLE.G30" : "FULL.G30"));
    std::string old_index, old_games;
    if (append) {
        ASSERT_EQ(konvert({"-j", jobs, dir / "first.pgn", dir / "old"}).exit_code, 0);
        old_index = read_file(dir / "OLD.I30");
        old_games = read_file(dir / "OLD.G30");
        ASSERT_TRUE(is_prefix(old_index, full_index) && is_prefix(old_games, full_games));
    }
    // The run that is killed, once whole and started as the kills start it,
    // for the span of its kill moments.
    if (c.tool != killed_tool::merge) {
        args = {test::konvert_binary(), "-j", jobs};
        if (append)
            args.push_back("--append");
        args.push_back(dir / (append ? "second.pgn" : "all.pgn"));
        args.push_back(dir / "db");
    }
    long took = 0;
    ASSERT_EQ(timed_quiet_run(args, took), 0);

    const unsigned seed =
        1406u + static_cast<unsigned>(c.jobs) + 100u * static_cast<unsigned>(c.tool);
    std::mt19937 random(seed);
    // Kill moments spread over the whole run; a kill that comes after the
    // end (the run may go faster than it did once whole) draws the later
    // moments from a shorter span.
    long span  = took;
    int killed = 0, cut_back = 0, before_start = 0;
    std::int64_t fewest = -1, most = -1;
    const int kills = kills_per_case();
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", kill " + std::to_string(k));
        if (append) {
            ASSERT_TRUE(write_file(dir / "DB.I30", old_index));
            ASSERT_TRUE(write_file(dir / "DB.G30", old_games));
        } else {
            ::unlink((dir / "DB.I30").c_str());
            ::unlink((dir / "DB.G30").c_str());
        }
        const long wait_us = std::uniform_int_distribution<long>(0, span)(random);
        const pid_t pid    = spawn_quiet(args);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            ++killed;
        else
            span = span * 3 / 4;

        if (!file_present(dir / "DB.I30") && !file_present(dir / "DB.G30")) {
            ++before_start;  // killed before it created the database
            continue;
        }
        const run_output repair = g30dump({"--repair", dir / "db"});
        ASSERT_EQ(repair.exit_code, 0)
            << "killed after " << wait_us << " us: " << repair.out << repair.err;
        if (repair.out.find("repaired") != std::string::npos)
            ++cut_back;
        EXPECT_EQ(test::g30dump_check(dir / "DB"), 0) << repair.out;
        const std::string index = read_file(dir / "DB.I30");
        const std::string games = read_file(dir / "DB.G30");
        EXPECT_TRUE(is_prefix(index, full_index)) << repair.out;
        EXPECT_TRUE(is_prefix(games, full_games)) << repair.out;
        if (append) {
            EXPECT_TRUE(is_prefix(old_index, index)) << "an old game was lost: " << repair.out;
            EXPECT_TRUE(is_prefix(old_games, games)) << "an old game was lost: " << repair.out;
        }
        const std::int64_t kept = static_cast<std::int64_t>(index.size() / 4) - 1;
        fewest                  = fewest < 0 || kept < fewest ? kept : fewest;
        most                    = kept > most ? kept : most;
    }
    // The figures of the run, for the record.
    std::cout << "[ kills    ] " << c.name << ": " << kills << " runs, " << killed
              << " killed while running (" << before_start << " before the database existed), "
              << cut_back << " cut back by the repair, all "
              << "repaired to a prefix; games kept from " << fewest << " to " << most << " of "
              << full_index.size() / 4 - 1 << " (a complete run takes " << took << " us)\n";
    EXPECT_GT(killed, 0) << "no kill came while the run was going";
}

INSTANTIATE_TEST_SUITE_P(kill_9, killed_runs, testing::ValuesIn(kill_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// A run in volumes killed at random moments: every volume before the last
// one it started is complete, byte for byte, and the last repairs to a prefix
// of its complete form.
TEST_F(durability, a_killed_run_in_volumes_repairs_to_complete_volumes_and_a_prefix) {
    const std::string pgn = few_megabytes_of_games();
    if (pgn.empty())
        GTEST_SKIP() << "the real corpus is not at " << test::real_corpus_dir();
    ASSERT_TRUE(write_file(dir / "all.pgn", pgn));
    const std::vector<std::string> args = {
        test::konvert_binary(), "-j", "4", "--volume-size", "50000", dir / "all.pgn", dir / "db"};
    long took = 0;
    ASSERT_EQ(timed_quiet_run(args, took), 0);
    const auto volume = [this](int n) {
        return dir / (n == 1 ? std::string("DB") : "DB-" + std::to_string(n));
    };
    std::vector<std::string> complete_index, complete_games;
    for (int n = 1; file_present(volume(n) + ".I30"); ++n) {
        complete_index.push_back(read_file(volume(n) + ".I30"));
        complete_games.push_back(read_file(volume(n) + ".G30"));
    }
    ASSERT_GT(complete_index.size(), 3u);

    const unsigned seed = 1407;
    std::mt19937 random(seed);
    long span        = took;  // shorter after a kill that came after the end
    const int kills  = 2 * kills_per_case();
    int killed       = 0;
    int most_volumes = 0;
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", kill " + std::to_string(k));
        for (int n = 1; n <= static_cast<int>(complete_index.size()); ++n) {
            ::unlink((volume(n) + ".I30").c_str());
            ::unlink((volume(n) + ".G30").c_str());
        }
        const pid_t pid = spawn_quiet(args);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<long>(0, span)(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            ++killed;
        else
            span = span * 3 / 4;
        int last = 0;
        while (file_present(volume(last + 1) + ".I30") || file_present(volume(last + 1) + ".G30"))
            ++last;
        most_volumes = last > most_volumes ? last : most_volumes;
        for (int n = 1; n < last; ++n) {
            EXPECT_EQ(read_file(volume(n) + ".I30"), complete_index[n - 1]) << "volume " << n;
            EXPECT_EQ(read_file(volume(n) + ".G30"), complete_games[n - 1]) << "volume " << n;
        }
        if (last == 0)
            continue;  // killed before it created the first volume
        const run_output repair = g30dump({"--repair", volume(last)});
        ASSERT_EQ(repair.exit_code, 0) << repair.out << repair.err;
        EXPECT_EQ(test::g30dump_check(volume(last)), 0);
        EXPECT_TRUE(is_prefix(read_file(volume(last) + ".I30"), complete_index[last - 1]));
        EXPECT_TRUE(is_prefix(read_file(volume(last) + ".G30"), complete_games[last - 1]));
    }
    std::cout << "[ kills    ] volumes: " << kills << " runs, " << killed
              << " killed while running, up to " << most_volumes << " of " << complete_index.size()
              << " volumes started, all complete before the last and "
              << "the last repaired to a prefix\n";
}

// ---- hand-made torn ends ---------------------------------------------------

// Three games of 7, 12 and 7 bytes: the index 0 7 19 26; the last game is
// 80 01 00 01 45 00 02.
const std::string three_games =
    "[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n[White \"Ab\"]\n[Black \"Cd\"]\n\n1. d4 d5 2. c4 *\n\n"
    "[White \"E\"]\n\n1. Nf3 *\n";

std::string entry(std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
}

struct torn_case {
    const char* name;
    // Changes the complete database's two files.
    std::function<void(std::string& index, std::string& games)> damage;
    int exit_code;
    // The games the database holds afterwards (-1: the files are unchanged).
    int games_kept;
    const char* message;  // a part of the report
};

const torn_case torn_cases[] = {
    {"sound_database_is_unchanged", [](std::string&, std::string&) {}, 0, -1,
     "sound, 3 games; nothing to repair"},
    {"torn_last_entry", [](std::string& i, std::string&) { i += std::string("\0\0", 2); }, 0, 3,
     "a torn entry of 2 bytes"},
    {"entry_cut_in_the_middle",
     [](std::string& i, std::string& g) {
         i.resize(i.size() - 1);
         g.resize(g.size() - 4);
     },
     0, 2, "dropped a torn entry of 3 bytes"},
    {"entries_past_the_games_file",
     [](std::string& i, std::string& g) {
         i += entry(static_cast<std::uint32_t>(g.size() + 9))
              + entry(static_cast<std::uint32_t>(g.size() + 30));
     },
     0, 3, "2 index entries of games not complete"},
    {"games_bytes_after_the_last_entry",
     [](std::string&, std::string& g) { g += std::string("\x80\x00\x08", 3); }, 0, 3,
     "3 bytes of games after the last complete game"},
    {"last_game_cut_short", [](std::string&, std::string& g) { g.resize(g.size() - 2); }, 0, 2,
     "1 index entry of games not complete"},
    {"zero_tail_of_the_index", [](std::string& i, std::string&) { i += std::string(4096, '\0'); },
     0, 3, "1024 index entries"},
    {"zero_tail_of_the_games_file",
     [](std::string&, std::string& g) { g += std::string(4096, '\0'); }, 0, 3,
     "4096 bytes of games after"},
    {"power_loss_zeroes_the_last_game",
     [](std::string&, std::string& g) { g.replace(19, 7, std::string(7, '\0')); }, 0, 2,
     "1 index entry"},
    {"power_loss_zeroes_the_end_of_a_game",
     [](std::string& i, std::string& g) {
         i += entry(static_cast<std::uint32_t>(g.size() + 7));
         g += std::string("\x80\x00", 2) + std::string(5, '\0');
     },
     0, 3, "1 index entry"},
    {"empty_index", [](std::string& i, std::string&) { i.clear(); }, 0, 0, "an empty index"},
    {"entries_out_of_order",
     [](std::string& i, std::string&) { i.replace(4, 8, entry(19) + entry(7)); }, 1, -1,
     "game 2, byte 8: the game's entry is 7, not above the entry before it (19)"},
    {"first_entry_not_zero", [](std::string& i, std::string&) { i[3] = 1; }, 1, -1,
     "the first entry is 1, not 0"},
    {"a_game_in_the_middle_does_not_decode",
     [](std::string&, std::string& g) { g[7] = static_cast<char>(0x81); }, 1, -1, "game 2, byte 7"},
    {"last_game_damaged_but_not_zero", [](std::string&, std::string& g) { g[19] = 0x11; }, 1, -1,
     "game 3, byte 19"},
};

class torn_ends : public durability, public testing::WithParamInterface<torn_case> {};

TEST_P(torn_ends, are_cut_back_and_other_damage_is_left_alone) {
    const torn_case& c = GetParam();
    ASSERT_TRUE(write_file(dir / "three.pgn", three_games));
    ASSERT_EQ(konvert({dir / "three.pgn", dir / "db"}).exit_code, 0);
    const std::string index = read_file(dir / "DB.I30");
    const std::string games = read_file(dir / "DB.G30");
    ASSERT_EQ(hex_bytes(index), "00 00 00 00 00 00 00 07 00 00 00 13 00 00 00 1A");
    std::string damaged_index = index, damaged_games = games;
    c.damage(damaged_index, damaged_games);
    ASSERT_TRUE(write_file(dir / "DB.I30", damaged_index));
    ASSERT_TRUE(write_file(dir / "DB.G30", damaged_games));

    const run_output r = g30dump({"--repair", dir / "db"});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
    if (c.games_kept < 0) {
        EXPECT_EQ(read_file(dir / "DB.I30"), damaged_index);
        EXPECT_EQ(read_file(dir / "DB.G30"), damaged_games);
        return;
    }
    const std::size_t ends[] = {0, 7, 19, 26};
    EXPECT_EQ(read_file(dir / "DB.I30"), index.substr(0, 4 * (c.games_kept + 1)));
    EXPECT_EQ(read_file(dir / "DB.G30"), games.substr(0, ends[c.games_kept]));
    EXPECT_EQ(test::g30dump_check(dir / "DB"), 0);
    // A second repair finds nothing to do.
    EXPECT_NE(g30dump({"--repair", dir / "db"}).out.find("nothing to repair"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(g30dump_repair, torn_ends, testing::ValuesIn(torn_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// A run stopped while it replaced a database, between its two files, leaves
// one of them missing: the repair creates it and keeps what the other allows.
TEST_F(durability, a_file_missing_after_a_stop_between_the_two_replacements) {
    ASSERT_TRUE(write_file(dir / "three.pgn", three_games));
    ASSERT_EQ(konvert({dir / "three.pgn", dir / "db"}).exit_code, 0);
    ASSERT_EQ(::unlink((dir / "DB.G30").c_str()), 0);
    const run_output no_games = g30dump({"--repair", dir / "db"});
    EXPECT_EQ(no_games.exit_code, 0) << no_games.err;
    EXPECT_NE(no_games.out.find("DB.G30 was missing and is created empty"), std::string::npos)
        << no_games.out;
    EXPECT_EQ(hex_bytes(read_file(dir / "DB.I30")), "00 00 00 00");
    EXPECT_EQ(read_file(dir / "DB.G30"), "");

    ASSERT_EQ(::unlink((dir / "DB.I30").c_str()), 0);
    const run_output no_index = g30dump({"--repair", dir / "db"});
    EXPECT_EQ(no_index.exit_code, 0) << no_index.err;
    EXPECT_EQ(hex_bytes(read_file(dir / "DB.I30")), "00 00 00 00");

    // An index is not made up for a games file that holds games.
    ASSERT_TRUE(write_file(dir / "DB.G30", "\x80\x00\x00\x00"));
    ASSERT_EQ(::unlink((dir / "DB.I30").c_str()), 0);
    EXPECT_EQ(g30dump({"--repair", dir / "db"}).exit_code, 66);
    EXPECT_FALSE(file_present(dir / "DB.I30"));
}

// ---- files that cannot be written, and the lock -----------------------------

class protected_files : public durability, public testing::WithParamInterface<const char*> {};

// One file of a good database is write-protected: the run ends with 73, and
// neither file changes, for a new run and for an append.
TEST_P(protected_files, leave_both_files_of_the_old_database_unchanged) {
    const std::string protected_file = dir / GetParam();
    ASSERT_TRUE(write_file(dir / "three.pgn", three_games));
    ASSERT_EQ(konvert({dir / "three.pgn", dir / "db"}).exit_code, 0);
    const std::string index = read_file(dir / "DB.I30");
    const std::string games = read_file(dir / "DB.G30");
    ASSERT_EQ(::chmod(protected_file.c_str(), 0444), 0);
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "append" : "new run");
        std::vector<std::string> args = {dir / "three.pgn", dir / "db"};
        if (append)
            args.insert(args.begin(), "-a");
        const run_output r = konvert(args);
        EXPECT_EQ(r.exit_code, 73);
        EXPECT_EQ(r.err, "konvert: " + protected_file + ": Permission denied\n");
        EXPECT_EQ(read_file(dir / "DB.I30"), index);
        EXPECT_EQ(read_file(dir / "DB.G30"), games);
    }
}

INSTANTIATE_TEST_SUITE_P(write_protected, protected_files, testing::Values("DB.I30", "DB.G30"),
                         [](const auto& p) {
                             return std::string(p.param[3] == 'I' ? "index" : "games");
                         });

// While another program holds the index's lock, a run, an append, a repair
// and a merge into the database are refused with 75, and nothing changes.
TEST_F(durability, a_locked_database_is_refused_by_every_writer) {
    ASSERT_TRUE(write_file(dir / "three.pgn", three_games));
    ASSERT_EQ(konvert({dir / "three.pgn", dir / "db"}).exit_code, 0);
    ASSERT_EQ(konvert({dir / "three.pgn", dir / "other"}).exit_code, 0);
    const std::string index = read_file(dir / "DB.I30");
    const std::string games = read_file(dir / "DB.G30");
    const int held          = ::open((dir / "DB.I30").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const std::string locked = "the database is being written by another program";
    const run_output runs[]  = {
         konvert({dir / "three.pgn", dir / "db"}),
         konvert({"--append", dir / "three.pgn", dir / "db"}),
         g30dump({"--repair", dir / "db"}),
         run_tool(merge_binary(), {dir / "db", dir / "other"}),
    };
    for (const run_output& r : runs) {
        EXPECT_EQ(r.exit_code, 75) << r.err;
        EXPECT_NE(r.err.find(locked), std::string::npos) << r.err;
    }
    ::close(held);
    EXPECT_EQ(read_file(dir / "DB.I30"), index);
    EXPECT_EQ(read_file(dir / "DB.G30"), games);
}

// ---- --append ----------------------------------------------------------------

// Every real corpus file cut in two between games: the first half converted,
// the second appended, gives the database of one run over the whole file;
// the append's console and log are those of a run over the second half alone.
TEST_F(durability, append_equals_one_run_over_the_concatenation) {
    const std::vector<std::string> files = test::real_corpus_files();
    if (files.empty())
        GTEST_SKIP() << "the real corpus is not at " << test::real_corpus_dir();
    int jobs = 1;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string pgn = read_file(file);
        const std::size_t cut = game_boundary_near_middle(pgn);
        ASSERT_TRUE(write_file(dir / "whole.pgn", pgn));
        ASSERT_TRUE(write_file(dir / "first.pgn", pgn.substr(0, cut)));
        ASSERT_TRUE(write_file(dir / "second.pgn", pgn.substr(cut)));
        jobs                = jobs == 1 ? 4 : 1;
        const std::string j = std::to_string(jobs);
        ASSERT_EQ(konvert({"-j", j, "whole.pgn", "whole"}, dir.path()).exit_code, 0);
        ::unlink((dir / "second.log").c_str());
        const run_output alone      = konvert({"-j", j, "second.pgn", "alone"}, dir.path());
        const std::string alone_log = read_file(dir / "second.log");
        ::unlink((dir / "second.log").c_str());
        ASSERT_EQ(konvert({"-j", j, "first.pgn", "grown"}, dir.path()).exit_code, 0);
        const run_output appended = konvert({"-j", j, "-a", "second.pgn", "grown"}, dir.path());
        EXPECT_EQ(appended.exit_code, 0) << appended.err;
        EXPECT_EQ(read_file(dir / "GROWN.I30"), read_file(dir / "WHOLE.I30"));
        EXPECT_EQ(read_file(dir / "GROWN.G30"), read_file(dir / "WHOLE.G30"));
        EXPECT_EQ(appended.out, alone.out);
        EXPECT_EQ(read_file(dir / "second.log"), alone_log);
    }
}

// An append that fills the disk ends with 74 and keeps the old games and the
// new ones that were written whole, on every size of disk between the old
// database and the whole one.
TEST_F(durability, an_append_on_a_full_disk_keeps_the_old_games) {
    const std::string pgn = few_megabytes_of_games();
    if (pgn.empty())
        GTEST_SKIP() << "the real corpus is not at " << test::real_corpus_dir();
    const std::size_t cut = game_boundary_near_middle(pgn);
    ASSERT_TRUE(write_file(dir / "all.pgn", pgn));
    ASSERT_TRUE(write_file(dir / "first.pgn", pgn.substr(0, cut)));
    ASSERT_TRUE(write_file(dir / "second.pgn", pgn.substr(cut)));
    ASSERT_EQ(konvert({dir / "all.pgn", dir / "full"}).exit_code, 0);
    ASSERT_EQ(konvert({dir / "first.pgn", dir / "old"}).exit_code, 0);
    const std::string full_index = read_file(dir / "FULL.I30");
    const std::string full_games = read_file(dir / "FULL.G30");
    const std::string old_index  = read_file(dir / "OLD.I30");
    const std::string old_games  = read_file(dir / "OLD.G30");
    constexpr std::size_t page   = 4096;
    const std::size_t old_pages =
        (old_index.size() + page - 1) / page + (old_games.size() + page - 1) / page;
    const std::size_t full_pages =
        (full_index.size() + page - 1) / page + (full_games.size() + page - 1) / page;
    int filled = 0;
    for (std::size_t pages = old_pages + 1; pages <= full_pages + 1; pages += 7) {
        SCOPED_TRACE("disk of " + std::to_string(pages) + " pages");
        test::small_tmpfs disk(pages * page);
        if (!disk.mounted())
            GTEST_SKIP() << disk.reason();
        ASSERT_TRUE(write_file(disk / "DB.I30", old_index));
        ASSERT_TRUE(write_file(disk / "DB.G30", old_games));
        const run_output r = konvert({"-a", dir / "second.pgn", disk / "db"});
        if (r.exit_code == 74) {
            ++filled;
            EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.exit_code, 0) << r.err;
        }
        EXPECT_EQ(test::g30dump_check(disk / "DB"), 0);
        const std::string index = read_file(disk / "DB.I30");
        const std::string games = read_file(disk / "DB.G30");
        EXPECT_TRUE(is_prefix(old_index, index) && is_prefix(old_games, games));
        EXPECT_TRUE(is_prefix(index, full_index) && is_prefix(games, full_games));
    }
    EXPECT_GT(filled, 0);
}

// An append refuses a database that needs repair or is damaged (65), and
// leaves it as it is; without a database it is an ordinary run.
TEST_F(durability, append_checks_the_database_first) {
    ASSERT_TRUE(write_file(dir / "three.pgn", three_games));
    const run_output fresh = konvert({"-a", dir / "three.pgn", dir / "db"});
    ASSERT_EQ(fresh.exit_code, 0) << fresh.err;
    const std::string index = read_file(dir / "DB.I30");
    const std::string games = read_file(dir / "DB.G30");
    EXPECT_EQ(games.size(), 26u);
    struct refusal {
        const char* name;
        std::string index, games, reason;
    };
    const refusal refusals[] = {
        {"torn_end", index + std::string("\0", 1), games, "repair it with g30dump --repair"},
        {"games_after_the_last_entry", index, games + "x", "repair it with g30dump --repair"},
        {"entries_out_of_order", index.substr(0, 4) + entry(19) + entry(7) + entry(26), games,
         "the database is damaged"},
        {"last_game_does_not_decode", index, games.substr(0, 19) + "\x81" + games.substr(20),
         "the last game (3) does not decode"},
    };
    for (const refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(write_file(dir / "DB.I30", r.index));
        ASSERT_TRUE(write_file(dir / "DB.G30", r.games));
        const run_output out = konvert({"-a", dir / "three.pgn", dir / "db"});
        EXPECT_EQ(out.exit_code, 65);
        EXPECT_NE(out.err.find(r.reason), std::string::npos) << out.err;
        EXPECT_EQ(read_file(dir / "DB.I30"), r.index);
        EXPECT_EQ(read_file(dir / "DB.G30"), r.games);
    }
}

// --sync writes the same database, and a database of the same bytes.
TEST_F(durability, sync_leaves_the_same_database) {
    ASSERT_TRUE(write_file(dir / "three.pgn", three_games));
    ASSERT_EQ(konvert({dir / "three.pgn", dir / "plain"}).exit_code, 0);
    const run_output synced = konvert({"--sync", dir / "three.pgn", dir / "synced"});
    EXPECT_EQ(synced.exit_code, 0) << synced.err;
    EXPECT_EQ(read_file(dir / "SYNCED.I30"), read_file(dir / "PLAIN.I30"));
    EXPECT_EQ(read_file(dir / "SYNCED.G30"), read_file(dir / "PLAIN.G30"));
}

// ---- volumes and g30merge --------------------------------------------------------

// With a small volume size the run goes on in DB-2, DB-3 ...: each volume is
// sound and no larger than the size, the volumes' games in order are those
// of one run, g30merge of the volumes is the one-volume database byte for
// byte, and an append with volumes goes on in the last volume.
TEST_F(durability, volumes_hold_the_games_of_one_run_and_merge_back_into_it) {
    const std::string pgn = read_file(test::real_corpus_dir() + "/classic-tal-pgnmentor-crlf.pgn");
    if (pgn.empty())
        GTEST_SKIP() << "the real corpus is not at " << test::real_corpus_dir();
    ASSERT_TRUE(write_file(dir / "tal.pgn", pgn));
    ASSERT_EQ(konvert({dir / "tal.pgn", dir / "one"}).exit_code, 0);
    const std::string one_index        = read_file(dir / "ONE.I30");
    const std::string one_games        = read_file(dir / "ONE.G30");
    constexpr std::int64_t volume_size = 20000;
    ASSERT_GT(one_games.size(), 3 * volume_size);

    const run_output r = konvert(
        {"-j", "4", "--volume-size", std::to_string(volume_size), dir / "tal.pgn", dir / "vol"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> volumes = {dir / "VOL"};
    while (file_present(dir / ("VOL-" + std::to_string(volumes.size() + 1) + ".I30")))
        volumes.push_back(dir / ("VOL-" + std::to_string(volumes.size() + 1)));
    ASSERT_GT(volumes.size(), 3u);
    EXPECT_NE(r.out.find("  The games go on in a new volume: " + volumes[1] + "\n"),
              std::string::npos);
    std::string written;
    for (const std::string& v : volumes)
        written += (written.empty() ? "" : ", ") + v;
    EXPECT_EQ(r.out.substr(r.out.rfind("  Volumes written: ")),
              "  Volumes written: " + written + "\n");

    std::string games;
    std::string index = entry(0);
    for (const std::string& v : volumes) {
        SCOPED_TRACE(v);
        EXPECT_EQ(test::g30dump_check(v), 0);
        const std::string volume_index = read_file(v + ".I30");
        const std::string volume_games = read_file(v + ".G30");
        EXPECT_LE(static_cast<std::int64_t>(volume_games.size()), volume_size);
        for (std::size_t e = 1; e < volume_index.size() / 4; ++e)
            index +=
                entry(static_cast<std::uint32_t>(test::entry_at(volume_index, e) + games.size()));
        games += volume_games;
    }
    EXPECT_EQ(games, one_games);
    EXPECT_EQ(index, one_index);

    // g30dump reads the volumes as one sequence: the same text as the one
    // database, with the games numbered over all volumes.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"--format", "json"}, {"--games", "150-170"}, {"--check"}}) {
        std::vector<std::string> one_args = options, all_args = options;
        one_args.push_back(dir / "one");
        all_args.insert(all_args.end(), volumes.begin(), volumes.end());
        const run_output one = g30dump(one_args);
        const run_output all = g30dump(all_args);
        EXPECT_EQ(all.exit_code, 0) << all.err;
        if (options.empty() || options[0] != "--check") {
            EXPECT_EQ(all.out, one.out);
        }
    }

    std::vector<std::string> merge_args = {dir / "merged"};
    merge_args.insert(merge_args.end(), volumes.begin(), volumes.end());
    const run_output merged = run_tool(merge_binary(), merge_args);
    EXPECT_EQ(merged.exit_code, 0) << merged.err;
    EXPECT_EQ(read_file(dir / "MERGED.I30"), one_index);
    EXPECT_EQ(read_file(dir / "MERGED.G30"), one_games);

    // The same file converted in two halves with volumes: the append goes on
    // in the last volume, and the merge is again the one run's database.
    const std::size_t cut = game_boundary_near_middle(pgn);
    ASSERT_TRUE(write_file(dir / "first.pgn", pgn.substr(0, cut)));
    ASSERT_TRUE(write_file(dir / "second.pgn", pgn.substr(cut)));
    const std::string size = std::to_string(volume_size);
    ASSERT_EQ(konvert({"--volume-size", size, dir / "first.pgn", dir / "half"}).exit_code, 0);
    ASSERT_EQ(konvert({"-a", "--volume-size", size, dir / "second.pgn", dir / "half"}).exit_code,
              0);
    std::vector<std::string> halves = {dir / "again", dir / "HALF"};
    while (file_present(dir / ("HALF-" + std::to_string(halves.size()) + ".I30")))
        halves.push_back(dir / ("HALF-" + std::to_string(halves.size())));
    EXPECT_EQ(halves.size(), volumes.size() + 1);
    EXPECT_EQ(run_tool(merge_binary(), halves).exit_code, 0);
    EXPECT_EQ(read_file(dir / "AGAIN.I30"), one_index);
    EXPECT_EQ(read_file(dir / "AGAIN.G30"), one_games);
}

// A volume that cannot be created ends the run as a failed write (74): the
// volumes before it are complete and sound.
TEST_F(durability, a_volume_that_cannot_be_created_stops_the_run) {
    const std::string pgn = read_file(test::real_corpus_dir() + "/classic-tal-pgnmentor-crlf.pgn");
    if (pgn.empty())
        GTEST_SKIP() << "the real corpus is not at " << test::real_corpus_dir();
    ASSERT_TRUE(write_file(dir / "tal.pgn", pgn));
    ASSERT_EQ(::mkdir((dir / "VOL-2.G30").c_str(), 0755), 0);
    const run_output r = konvert({"--volume-size", "20000", dir / "tal.pgn", dir / "vol"});
    EXPECT_EQ(r.exit_code, 74);
    EXPECT_EQ(r.err, "konvert: " + (dir / "VOL-2.G30") + ": Is a directory\n");
    EXPECT_EQ(test::g30dump_check(dir / "VOL"), 0);
    EXPECT_FALSE(file_present(dir / "VOL-2.I30"));
}

// g30merge refuses, before anything is created, a new database that is one
// of its inputs, an input that is not sound or missing; it replaces an
// existing new database, but not a write-protected one.
TEST_F(durability, merge_refuses_its_own_input_and_an_unsound_one) {
    ASSERT_TRUE(write_file(dir / "three.pgn", three_games));
    ASSERT_EQ(konvert({dir / "three.pgn", dir / "a"}).exit_code, 0);
    ASSERT_EQ(konvert({dir / "three.pgn", dir / "b"}).exit_code, 0);
    const std::string index = read_file(dir / "A.I30");
    const std::string games = read_file(dir / "A.G30");

    const run_output itself = run_tool(merge_binary(), {dir / "a", dir / "b", dir / "A.I30"});
    EXPECT_EQ(itself.exit_code, 77);
    EXPECT_NE(itself.err.find("is an input of the merge"), std::string::npos) << itself.err;
    EXPECT_EQ(read_file(dir / "A.I30"), index);
    EXPECT_EQ(read_file(dir / "A.G30"), games);

    ASSERT_TRUE(write_file(dir / "B.G30", read_file(dir / "B.G30") + "x"));
    const run_output unsound = run_tool(merge_binary(), {dir / "new", dir / "a", dir / "b"});
    EXPECT_EQ(unsound.exit_code, 1);
    EXPECT_NE(unsound.err.find("g30dump --repair"), std::string::npos) << unsound.err;
    EXPECT_FALSE(file_present(dir / "NEW.I30"));
    EXPECT_FALSE(file_present(dir / "NEW.G30"));

    const run_output missing = run_tool(merge_binary(), {dir / "new", dir / "a", dir / "none"});
    EXPECT_EQ(missing.exit_code, 66);
    EXPECT_FALSE(file_present(dir / "NEW.I30"));

    // A command line without an input, or with an unknown option, is refused.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{dir / "new"}, {"--fast", dir / "new", dir / "a"}}) {
        const run_output usage = run_tool(merge_binary(), args);
        EXPECT_EQ(usage.exit_code, 2);
        EXPECT_NE(usage.err.find("Usage: g30merge NEW DATABASE..."), std::string::npos);
    }

    // An existing new database is replaced, a write-protected one is not.
    ASSERT_TRUE(write_file(dir / "B.G30", games));
    ASSERT_TRUE(write_file(dir / "NEW.I30", "old"));
    ASSERT_TRUE(write_file(dir / "NEW.G30", "old"));
    EXPECT_EQ(run_tool(merge_binary(), {dir / "new", dir / "a", dir / "b"}).exit_code, 0);
    EXPECT_EQ(read_file(dir / "NEW.G30"), games + games);
    ASSERT_EQ(::chmod((dir / "NEW.G30").c_str(), 0444), 0);
    const run_output protected_new = run_tool(merge_binary(), {dir / "new", dir / "a"});
    EXPECT_EQ(protected_new.exit_code, 73);
    EXPECT_EQ(protected_new.err, "g30merge: " + (dir / "NEW.G30") + ": Permission denied\n");
    EXPECT_EQ(read_file(dir / "NEW.G30"), games + games);
}

}  // namespace
}  // namespace konvert
