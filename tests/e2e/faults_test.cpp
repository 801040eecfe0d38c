// Faults of the file system and of the process, made for real: names that
// cannot be read or created, a read-only file system, a full disk at every
// point of a run, a log that fills the disk, and stop signals at several
// points of a large run. Each ends with its message and exit code, a sound
// database (or none where none could be created), and the PGN input as it
// was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/database_check.h"

namespace konvert::test {
namespace {

// Games of many lengths, so that records of every size meet the end of the
// disk; knights out and back keep every length legal.
std::string varied_games(int count, unsigned seed) {
    static const char* const words[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    std::mt19937 rng(seed);
    std::string pgn;
    for (int g = 1; g <= count; ++g) {
        pgn += "[Event \"Fault test " + std::to_string(g) + "\"]\n[White \"White player number "
               + std::to_string(g) + "\"]\n[Black \"Black player\"]\n[Result \"*\"]\n\n";
        const int half_moves = static_cast<int>(rng() % 200);
        for (int i = 0; i < half_moves; ++i)
            pgn += std::string(i % 2 == 0 ? std::to_string(i / 2 + 1) + ". " : "") + words[i % 4]
                   + (i % 10 == 9 ? "\n" : " ");
        pgn += "*\n\n";
    }
    return pgn;
}

class faults : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(file_present(konvert_binary())) << "no binary at " << konvert_binary();
    }
    run_output run(std::vector<std::string> args) {
        run_request request;
        request.args = std::move(args);
        request.cwd  = dir.path();
        return run_binary(request);
    }
    // The names in the test's directory, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    temp_dir dir;
};

// A PGN name that cannot be read as a file: " Does not exist", the reason,
// exit code 66, and nothing created. None of them may wait: a pipe without a
// writer is refused at once.
TEST_F(faults, unreadable_pgn_names_are_refused_at_once) {
    const std::string pgn = pgn_game("A", "B", legal_moves);
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn));
    ASSERT_EQ(::mkfifo((dir / "pipe.pgn").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir / "zero.pgn").c_str()), 0);
    ASSERT_EQ(::symlink("loop.pgn", (dir / "loop.pgn").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "gone.pgn").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "folder.pgn").c_str(), 0755), 0);
    const std::vector<std::string> before = files();
    struct name_case {
        const char* name;
        std::string arg, reason;
    };
    const name_case cases[] = {
        {"a_component_is_a_file", "games.pgn/x.pgn", "Not a directory"},
        {"a_pipe_without_a_writer", "pipe.pgn",
         "is a pipe (a pipe or a device is read with -o DATABASE pipe.pgn)"},
        {"a_device", "zero.pgn", "is a device (a pipe or a device is read with -o DATABASE zero.pgn)"},
        {"a_directory", "folder.pgn",
         "is a directory (the files of a directory are converted with -o DATABASE DIRECTORY)"},
        {"a_link_to_itself", "loop.pgn", "Too many levels of symbolic links"},
        {"a_link_to_nothing", "gone.pgn", "No such file or directory"},
        {"a_name_too_long", std::string(300, 'a') + ".pgn", "File name too long"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.name);
        const run_output r = run({c.arg, "db"});
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_code, 66);
        EXPECT_EQ(r.out, start_up_lines() + c.arg + " Does not exist\n");
        EXPECT_EQ(r.err, "konvert: " + c.arg + ": " + c.reason + "\n");
        EXPECT_EQ(files(), before);
    }
    EXPECT_EQ(read_file(dir / "games.pgn"), pgn);
}

// A database that cannot be created: "IO-error while opening " with the PGN
// name, the failing file and its reason, exit code 73, no game read. Both
// files are checked before either is created or cut: nothing is created,
// and a file that was refused keeps its bytes, as does its partner.
TEST_F(faults, database_files_that_cannot_be_created) {
    const std::string pgn = pgn_game("A", "B", legal_moves);
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn));
    struct create_case {
        const char* name;
        std::function<void()> setup;
        std::string db, failed_file, reason;
        std::string index_after;  // hex; "-" when there must be no index
    };
    const create_case cases[] = {
        {"missing_directory", [] {}, "nodir/db", "nodir/DB.I30", "No such file or directory", "-"},
        {"directory_is_a_file", [] {}, "games.pgn/db", "games.pgn/DB.I30", "Not a directory", "-"},
        {"index_name_is_a_directory", [this] { ::mkdir((dir / "IDX.I30").c_str(), 0755); }, "idx",
         dir / "IDX.I30", "Is a directory", "-"},
        {"games_file_write_protected",
         [this] {
             write_file(dir / "PROT.G30", "keep");
             ::chmod((dir / "PROT.G30").c_str(), 0444);
         },
         "prot", dir / "PROT.G30", "Permission denied", "00 00 00 00"},
    };
    for (const create_case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        const run_output r = run({"games.pgn", c.db});
        EXPECT_EQ(r.exit_code, 73);
        EXPECT_EQ(r.out, start_up_lines() + "\nIO-error while opening games.pgn\n");
        EXPECT_EQ(r.err, "konvert: " + c.failed_file + ": " + c.reason + "\n");
    }
    EXPECT_FALSE(file_present(dir / "nodir"));
    EXPECT_EQ(read_file(dir / "PROT.G30"), "keep");
    EXPECT_FALSE(file_present(dir / "PROT.I30"));
    EXPECT_FALSE(file_present(dir / "IDX.G30"));
    EXPECT_EQ(read_file(dir / "games.pgn"), pgn);
}

TEST_F(faults, a_read_only_file_system_is_refused) {
    small_tmpfs disk(64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.reason();
    if (::mount(nullptr, disk.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "remounting read-only was refused: " << std::strerror(errno);
    const std::string pgn = pgn_game("A", "B", legal_moves);
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn));
    const run_output r = run({"games.pgn", disk / "db"});
    EXPECT_EQ(r.exit_code, 73);
    EXPECT_EQ(r.err, "konvert: " + (disk / "DB.I30") + ": Read-only file system\n");
    EXPECT_TRUE(std::filesystem::is_empty(disk.path()));
    EXPECT_EQ(read_file(dir / "games.pgn"), pgn);
}

// The database on a disk that fills at every point of the run, one page (the
// tmpfs unit) after another: the run stops with the system's reason and
// exit code 74, and the database holds the first games of a run that had
// room, whole, and nothing after them.
TEST_F(faults, a_full_disk_at_every_point_keeps_the_complete_games) {
    const std::string pgn = varied_games(1000, 4091);
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn));
    const run_output full_run = run({"games.pgn", "full"});
    ASSERT_EQ(full_run.exit_code, 0) << full_run.err;
    const std::string full_index = read_file(dir / "FULL.I30");
    const std::string full_games = read_file(dir / "FULL.G30");
    constexpr std::size_t page   = 4096;
    constexpr std::size_t most   = 25 * page;
    ASSERT_GT(full_index.size() + full_games.size(), most) << "the games must not fit";

    std::int64_t last_kept = -1;
    for (std::size_t size = page; size <= most; size += page) {
        SCOPED_TRACE("disk of " + std::to_string(size / page) + " pages");
        small_tmpfs disk(size);
        if (!disk.mounted())
            GTEST_SKIP() << disk.reason();
        const run_output r = run({"games.pgn", disk / "db"});
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_code, 74);
        EXPECT_NE(r.err.find(": No space left on device\n"), std::string::npos) << r.err;
        const database_check db = check_database(disk / "DB");
        EXPECT_EQ(db.problem, "");
        const std::string index = read_file(disk / "DB.I30");
        const std::string games = read_file(disk / "DB.G30");
        EXPECT_EQ(index, full_index.substr(0, index.size()));
        EXPECT_EQ(games, full_games.substr(0, games.size()));
        // A larger disk never keeps fewer games.
        EXPECT_GE(db.games, last_kept);
        last_kept      = db.games;
        const int dump = g30dump_check(disk / "DB");
        if (dump >= 0) {
            EXPECT_EQ(dump, 0) << "g30dump --check finds a problem";
        }
    }
    EXPECT_GT(last_kept, 0);
    EXPECT_EQ(read_file(dir / "games.pgn"), pgn);
}

// The log of omitted games lies beside the PGN file; when that disk fills,
// the run ends with the log's error number and a consistent database.
TEST_F(faults, a_log_on_a_full_disk_ends_the_run_with_a_consistent_database) {
    // Three games in four are omitted: their log takes about 28 bytes a game,
    // a quarter of the PGN text, and the disk holds the PGN file and 8 KiB.
    std::string pgn;
    for (int i = 1; i <= 1000; ++i)
        pgn += pgn_game("White player " + std::to_string(i), "Black player",
                        i % 4 == 0 ? legal_moves : illegal_moves);
    constexpr std::size_t page = 4096;
    small_tmpfs disk((pgn.size() + page - 1) / page * page + 2 * page);
    if (!disk.mounted())
        GTEST_SKIP() << disk.reason();
    ASSERT_TRUE(write_file(disk / "games.pgn", pgn));
    const run_output r = run({disk / "games.pgn", "db"});
    EXPECT_EQ(r.exit_code, 28);
    EXPECT_NE(r.err.find("games.log: No space left on device (run-time error 28)"),
              std::string::npos)
        << r.err;
    const database_check db = check_database(dir / "DB");
    EXPECT_EQ(db.problem, "");
    EXPECT_GT(db.games, 0);
    EXPECT_LT(db.games, 250);
    EXPECT_EQ(read_file(disk / "games.pgn"), pgn);
}

// Each stop signal, sent at several points of a large run, stops it between
// games with 128 + the signal; the database holds exactly the games the
// progress line counted, the first ones of a full run, byte for byte.
TEST_F(faults, a_stop_signal_at_any_point_keeps_the_games_before_it) {
    const std::string pgn = varied_games(20000, 77);
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn));
    const run_output full_run = run({"games.pgn", "full"});
    ASSERT_EQ(full_run.exit_code, 0) << full_run.err;
    const std::string full_index = read_file(dir / "FULL.I30");
    const std::string full_games = read_file(dir / "FULL.G30");

    struct signal_case {
        const char* name;
        int signal_number;
    };
    const signal_case signals[] = {
        {"sighup", SIGHUP}, {"sigint", SIGINT}, {"sigquit", SIGQUIT}, {"sigterm", SIGTERM}};
    for (const signal_case& s : signals) {
        for (const std::size_t after : {1, 1000, 5000}) {
            SCOPED_TRACE(std::string(s.name) + " after " + std::to_string(after) + " games");
            run_request request;
            request.args = {"games.pgn", "db"};
            request.cwd  = dir.path();
            // Sent once the progress line has counted `after` games.
            const std::string mark = progress(static_cast<std::int64_t>(after), 0);
            const int number       = s.signal_number;
            request.on_output      = [mark, number](pid_t pid, const std::string& out) {
                if (out.find(mark) == std::string::npos)
                    return false;
                ::kill(pid, number);
                return true;
            };
            const run_output r = run_binary(request);
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.exit_code, 128 + number) << r.err;
            EXPECT_EQ(r.err.find("konvert: stopped by signal " + std::to_string(number)), 0u)
                << r.err;
            const database_check db = check_database(dir / "DB");
            EXPECT_EQ(db.problem, "");
            std::int64_t examined, omitted;
            last_progress(r.out, examined, omitted);
            EXPECT_EQ(db.games, examined);
            EXPECT_GE(db.games, static_cast<std::int64_t>(after));
            EXPECT_LT(db.games, 20000);
            const std::string index = read_file(dir / "DB.I30");
            const std::string games = read_file(dir / "DB.G30");
            EXPECT_EQ(index, full_index.substr(0, index.size()));
            EXPECT_EQ(games, full_games.substr(0, games.size()));
        }
    }
    EXPECT_EQ(read_file(dir / "games.pgn"), pgn);
}

}  // namespace
}  // namespace konvert::test
