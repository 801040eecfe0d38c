// Inputs of every kind through the real binary: standard input, compressed
// streams and archives (made here, from the bundled samples), several inputs
// into one database, directories; each gives the same database, log and
// console text as the plain file, and a damaged input fails cleanly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/database_check.h"
#include "support/packed_input.h"
#include "support/real_corpus.h"

namespace konvert::test {
namespace {

// The bundled games, an omitted one, and a game with a comment, so that the
// log and the console have something to show.
std::string sample_text() {
    return read_file(std::string(KONVERT_SOURCE_DIR) + "/samples/famous-games.pgn")
           + pgn_game("Bad", "Mover", illegal_moves)
           + pgn_game("E", "F", "1. d4 {a comment} d5 2. c4 (2. Nf3 Nf6) e6 *");
}

// What a run leaves in `dir` for the database "DB".
struct run_trace {
    run_output r;
    std::string index, games, log;
};

// The run's standard input is `input`, or the open file `stdin_fd` from
// where it stands.
run_trace run_in(const temp_dir& dir, std::vector<std::string> args, const std::string& log,
                 const std::string& input = {}, int stdin_fd = -1) {
    run_request request;
    request.args     = std::move(args);
    request.cwd      = dir.path();
    request.input    = input;
    request.stdin_fd = stdin_fd;
    run_trace t;
    t.r     = run_binary(request);
    t.index = read_file(dir / "DB.I30");
    t.games = read_file(dir / "DB.G30");
    t.log   = read_file(dir / log);
    return t;
}

void expect_same_database(const run_trace& expected, const run_trace& got) {
    EXPECT_EQ(got.r.exit_code, expected.r.exit_code) << got.r.err;
    EXPECT_EQ(got.index, expected.index);
    EXPECT_EQ(got.games, expected.games);
    EXPECT_EQ(got.log, expected.log);
}

// One compressed form of the sample, made from its text.
struct stream_case {
    const char* name;
    std::string (*make)(const std::string& text);
};

std::string half(const std::string& text, bool first) {
    // Cut between two games, so that each part is PGN of its own.
    const auto cut = text.find("\n[Event", text.size() / 2);
    return first ? text.substr(0, cut + 1) : text.substr(cut + 1);
}

const stream_case stream_cases[] = {
    {"gzip", [](const std::string& t) { return packed(t, packing::gzip); }},
    {"zstd", [](const std::string& t) { return packed(t, packing::zstd); }},
    {"xz", [](const std::string& t) { return packed(t, packing::xz); }},
    {"bzip2", [](const std::string& t) { return packed(t, packing::bzip2); }},
    {"gzip_two_members",
     [](const std::string& t) {
         return packed(half(t, true), packing::gzip) + packed(half(t, false), packing::gzip);
     }},
    {"zstd_frames_and_skippable_frames",
     [](const std::string& t) {
         return zstd_skippable_frame("skip me") + packed(half(t, true), packing::zstd)
                + zstd_skippable_frame("") + packed(half(t, false), packing::zstd);
     }},
    {"tar_gzip_of_one_member",
     [](const std::string& t) { return archived({{"games.pgn", t}}, archive_kind::tar_gzip); }},
    {"tar_zstd_of_one_member",
     [](const std::string& t) { return archived({{"games.pgn", t}}, archive_kind::tar_zstd); }},
};

class compressed_stream : public testing::TestWithParam<stream_case> {};

// The plain run writes its log beside the PGN file, any other beside the
// database; the lines are the same.
TEST_P(compressed_stream, converts_as_the_plain_file_on_one_thread_and_four) {
    temp_dir dir;
    const std::string text = sample_text();
    ASSERT_TRUE(write_file(dir / "games.pgn", text));
    ASSERT_TRUE(write_file(dir / "packed.bin", GetParam().make(text)));
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const run_trace plain = run_in(dir, {"-j", jobs, "games.pgn", "db"}, "games.log");
        ASSERT_EQ(plain.r.exit_code, 0) << plain.r.err;
        ASSERT_FALSE(plain.log.empty());
        const run_trace got = run_in(dir, {"-j", jobs, "packed.bin", "db"}, "DB.log");
        expect_same_database(plain, got);
        if (std::string(GetParam().name).starts_with("tar"))
            EXPECT_NE(got.r.out.find("Reading packed.bin:games.pgn\n"), std::string::npos);
        else
            EXPECT_EQ(got.r.out, plain.r.out);
        EXPECT_EQ(got.r.err, "");
        // Standard input: the same bytes through a pipe.
        const run_trace piped =
            run_in(dir, {"-j", jobs, "-", "db"}, "DB.log", read_file(dir / "packed.bin"));
        expect_same_database(plain, piped);
        if (!std::string(GetParam().name).starts_with("tar")) {
            EXPECT_EQ(piped.r.out, got.r.out);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(input, compressed_stream, testing::ValuesIn(stream_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(input, plain_standard_input_converts_as_the_file) {
    temp_dir dir;
    const std::string text = sample_text();
    ASSERT_TRUE(write_file(dir / "games.pgn", text));
    for (const char* jobs : {"1", "4"}) {
        const run_trace plain = run_in(dir, {"-j", jobs, "games.pgn", "db"}, "games.log");
        const run_trace piped = run_in(dir, {"-j", jobs, "-", "db"}, "DB.log", text);
        expect_same_database(plain, piped);
        EXPECT_EQ(piped.r.out, plain.r.out);
        // "-" read from a prompt is a file name, never standard input.
    }
}

// Standard input from a regular file is read from where it stands, in parts
// at once as a named file is.
TEST(input, standard_input_from_a_file_is_read_from_its_position) {
    temp_dir dir;
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += sample_text();
    const auto skip = text.find("\n[Event", text.size() / 3) + 1;
    ASSERT_TRUE(write_file(dir / "all.pgn", text));
    ASSERT_TRUE(write_file(dir / "rest.pgn", text.substr(skip)));
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const run_trace plain = run_in(dir, {"-j", jobs, "rest.pgn", "db"}, "rest.log");
        const int fd          = ::open((dir / "all.pgn").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::lseek(fd, static_cast<off_t>(skip), SEEK_SET), static_cast<off_t>(skip));
        const run_trace got = run_in(dir, {"-j", jobs, "-", "db"}, "DB.log", {}, fd);
        ::close(fd);
        expect_same_database(plain, got);
        EXPECT_EQ(got.r.out, plain.r.out);
    }
}

// Pipes and devices named with -o are streams, read as standard input is:
// the first bytes tell the kind. Each case feeds the named pipe "in" from a
// thread once konvert opens it (a 7z archive in a pipe is refused, for its
// index lies at its end), or names /dev/stdin with the bytes on standard
// input.
struct stream_file_case {
    const char* name;
    std::string (*make)(const std::string& text);
    bool dev_stdin;  // /dev/stdin instead of a named pipe
    int exit_code;   // 0: the same database and log as the plain file's
};

const stream_file_case stream_file_cases[] = {
    {"plain_through_a_named_pipe", [](const std::string& t) { return t; }, false, 0},
    {"gzip_through_a_named_pipe", [](const std::string& t) { return packed(t, packing::gzip); },
     false, 0},
    {"zstd_through_a_named_pipe", [](const std::string& t) { return packed(t, packing::zstd); },
     false, 0},
    {"zip_through_a_named_pipe",
     [](const std::string& t) { return archived({{"games.pgn", t}}, archive_kind::zip); }, false,
     0},
    {"plain_through_dev_stdin", [](const std::string& t) { return t; }, true, 0},
    {"xz_through_dev_stdin", [](const std::string& t) { return packed(t, packing::xz); }, true, 0},
    {"seven_zip_through_a_named_pipe",
     [](const std::string& t) { return archived({{"games.pgn", t}}, archive_kind::seven_zip); },
     false, 74},
};

class stream_file : public testing::TestWithParam<stream_file_case> {};

TEST_P(stream_file, is_read_as_a_stream_in_the_o_form) {
    temp_dir dir;
    const std::string text = sample_text();
    ASSERT_TRUE(write_file(dir / "games.pgn", text));
    const std::string bytes = GetParam().make(text);
    const std::string fifo  = dir / "in";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const run_trace plain = run_in(dir, {"-j", jobs, "-o", "db", "games.pgn"}, "games.log");
        ASSERT_EQ(plain.r.exit_code, 0) << plain.r.err;
        // The writer may find the pipe closed early (a refused 7z): no signal then.
        const auto old_pipe = ::signal(SIGPIPE, SIG_IGN);
        std::thread writer;
        if (!GetParam().dev_stdin)
            writer = std::thread([&] {
                const int fd = ::open(fifo.c_str(), O_WRONLY);
                if (fd < 0)
                    return;
                for (std::size_t at = 0; at < bytes.size();) {
                    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
                    if (n <= 0)
                        break;
                    at += static_cast<std::size_t>(n);
                }
                ::close(fd);
            });
        const run_trace got =
            GetParam().dev_stdin
                ? run_in(dir, {"-j", jobs, "-o", "db", "/dev/stdin"}, "DB.log", bytes)
                : run_in(dir, {"-j", jobs, "-o", "db", "in"}, "DB.log");
        if (writer.joinable())
            writer.join();
        ::signal(SIGPIPE, old_pipe);
        if (GetParam().exit_code == 0) {
            expect_same_database(plain, got);
            EXPECT_EQ(got.r.err, "");
            continue;
        }
        EXPECT_EQ(got.r.exit_code, GetParam().exit_code);
        EXPECT_EQ(got.r.err, "konvert: in: a 7z archive cannot be read from a pipe (its index lies "
                             "at its end); give its file name\n");
        const database_check check = check_database(dir / "DB");
        EXPECT_EQ(check.problem, "");
        EXPECT_EQ(check.games, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(input, stream_file, testing::ValuesIn(stream_file_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// A character device is a stream too: /dev/null is an empty input.
TEST(input, a_character_device_in_the_o_form_is_read_as_a_stream) {
    temp_dir dir;
    const run_trace t = run_in(dir, {"-o", "db", "/dev/null"}, "DB.log");
    EXPECT_EQ(t.r.exit_code, 0) << t.r.err;
    EXPECT_EQ(t.r.err, "");
    EXPECT_NE(t.r.out.find("         0  Games examined  0  Games omitted"), std::string::npos)
        << t.r.out;
    const database_check check = check_database(dir / "DB");
    EXPECT_EQ(check.problem, "");
    EXPECT_EQ(check.games, 0);
}

// In the two-name form a pipe is not a PGN file, as before: " Does not exist"
// for the name as completed, and on standard error what it is and that -o
// reads it. Nothing is created, and the pipe is not read.
TEST(input, a_named_pipe_in_the_two_name_form_does_not_exist) {
    temp_dir dir;
    const std::string fifo = dir / "in";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const run_trace t = run_in(dir, {"in", "db"}, "DB.log");
    EXPECT_EQ(t.r.exit_code, 66);
    EXPECT_TRUE(t.r.out.ends_with("\nin.pgn Does not exist\n")) << t.r.out;
    EXPECT_EQ(t.r.err, "konvert: in: is a pipe (a pipe or a device is read with -o DATABASE in)\n");
    EXPECT_FALSE(file_present(dir / "DB.I30"));
    EXPECT_FALSE(file_present(dir / "DB.G30"));
}

// A 7z archive on standard input from a regular file is read in place, as
// its name would be (its index is found by moving in the file), also when
// standard input stands behind other bytes: the archive's places count from
// where it begins.
TEST(input, a_seven_zip_archive_on_standard_input_from_a_file_is_read) {
    temp_dir dir;
    const std::string text = sample_text();
    ASSERT_TRUE(write_file(dir / "games.pgn", text));
    const run_trace plain = run_in(dir, {"-o", "db", "games.pgn"}, "games.log");
    const std::string archive = archived({{"games.pgn", text}}, archive_kind::seven_zip);
    for (const std::size_t before : {std::size_t{0}, std::size_t{1000}}) {
        SCOPED_TRACE(before);
        ASSERT_TRUE(write_file(dir / "a.bin", std::string(before, 'x') + archive));
        const int fd = ::open((dir / "a.bin").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::lseek(fd, static_cast<off_t>(before), SEEK_SET), static_cast<off_t>(before));
        const run_trace got = run_in(dir, {"-", "db"}, "DB.log", {}, fd);
        ::close(fd);
        expect_same_database(plain, got);
    }
}

// A pipe that delivers no more bytes does not hold up a stop: the run ends
// at once with the games read before, on one thread and on several, plain and
// compressed.
TEST(input, a_stop_signal_ends_a_run_waiting_for_a_pipe) {
    temp_dir dir;
    const std::string text = sample_text();
    for (const bool gzip : {false, true}) {
        for (const char* jobs : {"1", "4"}) {
            SCOPED_TRACE(std::string(jobs) + (gzip ? " gzip" : " plain"));
            int fds[2];
            ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
            const std::string bytes = gzip ? packed(text, packing::gzip) : text;
            ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            run_request request;
            request.args     = {"-j", jobs, "-", "db"};
            request.cwd      = dir.path();
            request.stdin_fd = fds[0];
            // The start-up lines are out before the first read; the signal
            // comes while the run waits for more than the pipe holds.
            request.on_output = [](pid_t pid, const std::string& out) {
                if (out.find("SYNTAX") == std::string::npos)
                    return false;
                ::usleep(300000);
                ::kill(pid, SIGINT);
                return true;
            };
            const auto started = std::chrono::steady_clock::now();
            const run_output r = run_binary(request);
            const auto took    = std::chrono::steady_clock::now() - started;
            ::close(fds[0]);
            ::close(fds[1]);
            EXPECT_EQ(r.exit_code, 130) << r.err;
            EXPECT_EQ(r.err, "konvert: stopped by signal 2 (Interrupt)\n");
            EXPECT_LT(took, std::chrono::seconds(30));  // not the harness's time limit
            EXPECT_EQ(check_database(dir / "DB").problem, "");
        }
    }
}

// --quiet writes no progress line; messages about games still appear.
TEST(input, quiet_writes_no_progress_line) {
    temp_dir dir;
    ASSERT_TRUE(write_file(dir / "g.pgn", sample_text()));
    const run_trace t = run_in(dir, {"-q", "g.pgn", "db"}, "g.log");
    EXPECT_EQ(t.r.exit_code, 0);
    EXPECT_EQ(t.r.out.find("Games examined"), std::string::npos) << t.r.out;
    EXPECT_NE(t.r.out.find("  Illegal Move!!\n"), std::string::npos) << t.r.out;
    EXPECT_EQ(consistent_games(dir / "DB.I30", dir / "DB.G30"), 4);
}

// Archives: the PGN members in archive order, the others skipped with a line.
struct archive_case {
    const char* name;
    archive_kind kind;
};
const archive_case archive_cases[] = {
    {"zip", archive_kind::zip},
    {"seven_zip", archive_kind::seven_zip},
    {"tar", archive_kind::tar},
    {"tar_gzip", archive_kind::tar_gzip},
    {"tar_zstd", archive_kind::tar_zstd},
};

class archive_input : public testing::TestWithParam<archive_case> {};

TEST_P(archive_input, reads_its_pgn_members_in_order_as_one_run_over_them) {
    temp_dir dir;
    const std::string text = sample_text();
    const std::string a = half(text, true), b = half(text, false);
    ASSERT_TRUE(write_file(dir / "games.pgn", text));
    ASSERT_TRUE(write_file(dir / "games.arc",
                           archived({{"one.pgn", a}, {"notes.txt", "no games"}, {"sub/TWO.PGN", b}},
                                    GetParam().kind)));
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const run_trace plain = run_in(dir, {"-j", jobs, "games.pgn", "db"}, "games.log");
        const run_trace got   = run_in(dir, {"-j", jobs, "-o", "db", "games.arc"}, "DB.log");
        expect_same_database(plain, got);
        const std::string& out = got.r.out;
        const auto first       = out.find("Reading games.arc:one.pgn\n");
        const auto skipped     = out.find("  Skipped games.arc:notes.txt: not a PGN file\n");
        const auto second      = out.find("Reading games.arc:sub/TWO.PGN\n");
        EXPECT_NE(first, std::string::npos) << out;
        EXPECT_NE(skipped, std::string::npos) << out;
        EXPECT_NE(second, std::string::npos) << out;
        EXPECT_LT(first, skipped);
        EXPECT_LT(skipped, second);
    }
}

INSTANTIATE_TEST_SUITE_P(input, archive_input, testing::ValuesIn(archive_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Several inputs, each ending between games, are one run over their
// concatenation: the same database and log lines, game numbers running on.
TEST(input, several_inputs_are_one_run_over_their_concatenation) {
    temp_dir dir;
    const std::string text = sample_text() + sample_text();
    const auto third       = text.find("\n[Event", text.size() / 3);
    const auto two_thirds  = text.find("\n[Event", 2 * text.size() / 3);
    const std::string a = text.substr(0, third + 1);
    const std::string b = text.substr(third + 1, two_thirds - third);
    const std::string c = text.substr(two_thirds + 1);
    ASSERT_TRUE(write_file(dir / "all.pgn", text));
    ASSERT_TRUE(write_file(dir / "a.pgn", a));
    ASSERT_TRUE(write_file(dir / "b.pgn.gz", packed(b, packing::gzip)));
    ASSERT_TRUE(write_file(dir / "c.zip", archived({{"c.pgn", c}}, archive_kind::zip)));
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const run_trace whole = run_in(dir, {"-j", jobs, "all.pgn", "db"}, "all.log");
        std::filesystem::remove(dir / "DB.I30");
        const run_trace parts =
            run_in(dir, {"-j", jobs, "-o", "db", "a.pgn", "-", "c.zip"}, "DB.log", b);
        expect_same_database(whole, parts);
        const run_trace gz = run_in(dir, {"-j", jobs, "-o", "db", "a", "b.pgn.gz", "c.zip"}, "DB.log");
        expect_same_database(whole, gz);
        EXPECT_NE(gz.r.out.find("Reading a.pgn\n"), std::string::npos) << gz.r.out;
        EXPECT_NE(gz.r.out.find("Reading b.pgn.gz\n"), std::string::npos);
        EXPECT_NE(parts.r.out.find("Reading standard input\n"), std::string::npos);
        std::int64_t examined = 0, omitted = 0;
        last_progress(gz.r.out, examined, omitted);
        last_progress(whole.r.out, examined, omitted);
        EXPECT_EQ(gz.r.out.substr(gz.r.out.rfind("Games examined") - 12),
                  whole.r.out.substr(whole.r.out.rfind("Games examined") - 12));
    }
}

// A comment left open at the end of one input ends there: it is reported for
// that input, and the next input's games are read as they stand.
TEST(input, a_comment_left_open_does_not_swallow_the_next_input) {
    temp_dir dir;
    ASSERT_TRUE(write_file(dir / "a.pgn", pgn_game("A", "B", legal_moves) + "[Event \"x\"]\n\n1. e4 {open"));
    ASSERT_TRUE(write_file(dir / "b.pgn", pgn_game("C", "D", legal_moves)));
    const run_trace t = run_in(dir, {"-j", "1", "-o", "db", "a.pgn", "b.pgn"}, "DB.log");
    EXPECT_EQ(t.r.exit_code, 0) << t.r.err;
    EXPECT_NE(t.r.out.find("  Comment opened in game 2 never closed\n"), std::string::npos)
        << t.r.out;
    // The game with the open comment keeps its move; the next input's game
    // is read whole.
    EXPECT_EQ(consistent_games(dir / "DB.I30", dir / "DB.G30"), 3);
    EXPECT_NE(t.r.out.find("3  Games examined  0  Games omitted"), std::string::npos) << t.r.out;
}

// A directory: its PGN files by name, sorted; subdirectories with -r.
TEST(input, a_directory_gives_its_pgn_files_sorted_by_name) {
    temp_dir dir;
    std::filesystem::create_directories(dir / "in/sub");
    ASSERT_TRUE(write_file(dir / "in/b.pgn.zst", packed(pgn_game("B", "B", legal_moves), packing::zstd)));
    ASSERT_TRUE(write_file(dir / "in/a.PGN", pgn_game("A", "A", illegal_moves)));
    ASSERT_TRUE(write_file(dir / "in/notes.txt", pgn_game("X", "X", legal_moves)));
    ASSERT_TRUE(write_file(dir / "in/sub/c.pgn", pgn_game("C", "C", illegal_moves)));
    const run_trace flat = run_in(dir, {"-o", "out", "in"}, "OUT.log");
    EXPECT_EQ(flat.r.exit_code, 0) << flat.r.err;
    EXPECT_EQ(read_file(dir / "OUT.log"), "     1    A - A\r\n");
    EXPECT_EQ(consistent_games(dir / "OUT.I30", dir / "OUT.G30"), 1);
    const run_trace deep = run_in(dir, {"-r", "-o", "out", "in"}, "OUT.log");
    EXPECT_EQ(read_file(dir / "OUT.log"), "     1    A - A\r\n     3    C - C\r\n");
    const auto a = deep.r.out.find("Reading in/a.PGN"), b = deep.r.out.find("Reading in/b.pgn.zst"),
               c = deep.r.out.find("Reading in/sub/c.pgn");
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_NE(c, std::string::npos) << deep.r.out;
}

// The log of a run of several inputs lies beside the database, named as it is.
TEST(input, the_log_lies_beside_the_database_unless_the_one_input_is_a_plain_file) {
    temp_dir dir;
    std::filesystem::create_directories(dir / "out");
    ASSERT_TRUE(write_file(dir / "g.pgn", pgn_game("A", "B", illegal_moves)));
    run_in(dir, {"-o", "out/My.Base", "g.pgn", "g.pgn"}, "x");
    EXPECT_EQ(read_file(dir / "out/MY.log"), "     1    A - B\r\n     2    A - B\r\n");
    EXPECT_FALSE(file_present(dir / "g.log"));
    run_in(dir, {"-o", "out/Other", "g.pgn"}, "x");
    EXPECT_EQ(read_file(dir / "g.log"), "     1    A - B\r\n");
    EXPECT_FALSE(file_present(dir / "out/OTHER.log"));
}

// Names the run cannot take: the message, the exit code, and nothing created.
struct refusal_case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string error;  // a part of standard error
};
const refusal_case refusal_cases[] = {
    {"missing_among_several", {"-o", "db", "g.pgn", "gone.pgn"}, 66,
     "konvert: gone.pgn: No such file or directory\n"},
    {"directory_without_pgn", {"-o", "db", "g.pgn", "empty"}, 66, "konvert: empty: holds no PGN file\n"},
    {"three_names", {"g.pgn", "g.pgn", "db"}, 64, "-o DATABASE INPUT..."},
    {"standard_input_alone", {"-"}, 64, "standard input needs the database name"},
    {"directory_in_the_two_name_form", {"empty", "db"}, 66, "with -o DATABASE DIRECTORY)\n"},
    {"output_replaces_an_input", {"-o", "g.pgn", "g.pgn", "G.G30"}, 77, "is the PGN input file"},
};

class refused_names : public testing::TestWithParam<refusal_case> {};

TEST_P(refused_names, give_their_message_and_exit_code_and_create_nothing) {
    temp_dir dir;
    std::filesystem::create_directories(dir / "empty");
    ASSERT_TRUE(write_file(dir / "g.pgn", pgn_game("A", "B", legal_moves)));
    ASSERT_TRUE(write_file(dir / "G.G30", pgn_game("A", "B", legal_moves)));
    run_request request;
    request.args        = GetParam().args;
    request.cwd         = dir.path();
    const run_output r  = run_binary(request);
    EXPECT_EQ(r.exit_code, GetParam().exit_code);
    EXPECT_NE(r.err.find(GetParam().error), std::string::npos) << r.err;
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"G.G30", "empty", "g.pgn"}));
}

INSTANTIATE_TEST_SUITE_P(input, refused_names, testing::ValuesIn(refusal_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Damaged inputs: the decompressor's reason on one line, exit 74 (a failure
// that leaves no game behind it counts the same), and a database that holds
// the complete games read before.
struct damage_case {
    const char* name;
    std::string (*make)(const std::string& text);
    int exit_code;
    std::string out;    // a part of the console text ("" for none)
};

std::string cut(const std::string& bytes) {
    return bytes.substr(0, bytes.size() * 2 / 3);
}
std::string corrupt(std::string bytes) {
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64 && i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    return bytes;
}

// A frame without a checksum (as this writer makes them) may take damage to
// its literals unnoticed; damage to its block headers is always found.
std::string corrupt_to_the_end(std::string bytes) {
    for (std::size_t i = bytes.size() / 2; i < bytes.size(); ++i)
        bytes[i] = '\xFF';
    return bytes;
}

const damage_case damage_cases[] = {
    {"gzip_cut", [](const std::string& t) { return cut(packed(t, packing::gzip)); }, 74, ""},
    {"zstd_cut", [](const std::string& t) { return cut(packed(t, packing::zstd)); }, 74, ""},
    {"xz_cut", [](const std::string& t) { return cut(packed(t, packing::xz)); }, 74, ""},
    {"bzip2_cut", [](const std::string& t) { return cut(packed(t, packing::bzip2)); }, 74, ""},
    {"gzip_corrupt", [](const std::string& t) { return corrupt(packed(t, packing::gzip)); }, 74, ""},
    {"zstd_corrupt",
     [](const std::string& t) { return corrupt_to_the_end(packed(t, packing::zstd)); }, 74, ""},
    {"xz_corrupt", [](const std::string& t) { return corrupt(packed(t, packing::xz)); }, 74, ""},
    {"bzip2_corrupt", [](const std::string& t) { return corrupt(packed(t, packing::bzip2)); }, 74, ""},
    {"zip_with_a_broken_member",
     [](const std::string& t) {
         return corrupt(archived({{"a.pgn", t}, {"b.pgn", t}}, archive_kind::zip));
     },
     74, ""},
    {"zip_cut", [](const std::string& t) { return cut(archived({{"a.pgn", t}}, archive_kind::zip)); },
     74, ""},
    {"archive_without_pgn",
     [](const std::string&) { return archived({{"readme.txt", "hello"}}, archive_kind::zip); }, 0,
     "  No PGN file in bad.bin\n"},
    {"empty_stream", [](const std::string&) { return packed("", packing::gzip); }, 0,
     "         0  Games examined  0  Games omitted"},
};

class damaged_input : public testing::TestWithParam<damage_case> {};

TEST_P(damaged_input, fails_with_the_reason_and_keeps_a_sound_database) {
    temp_dir dir;
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += sample_text();
    ASSERT_TRUE(write_file(dir / "bad.bin", GetParam().make(text)));
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const run_trace t = run_in(dir, {"-j", jobs, "bad.bin", "db"}, "DB.log");
        EXPECT_EQ(t.r.exit_code, GetParam().exit_code) << t.r.err;
        if (GetParam().exit_code == 74) {
            EXPECT_TRUE(t.r.err.starts_with("konvert: bad.bin")) << t.r.err;
            EXPECT_EQ(std::count(t.r.err.begin(), t.r.err.end(), '\n'), 1) << t.r.err;
        } else {
            EXPECT_EQ(t.r.err, "");
        }
        if (!GetParam().out.empty()) {
            EXPECT_NE(t.r.out.find(GetParam().out), std::string::npos) << t.r.out;
        }
        const database_check check = check_database(dir / "DB");
        EXPECT_EQ(check.problem, "");
        const int dump = g30dump_check(dir / "DB");
        EXPECT_TRUE(dump == 0 || dump == -1) << dump;
    }
}

INSTANTIATE_TEST_SUITE_P(input, damaged_input, testing::ValuesIn(damage_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Without libarchive (its name pointed at a missing file): an input that
// needs it is refused with one line naming it and exit 69; a file before
// anything is created, standard input and a tar inside zstd (whose kind
// shows only when read) with the database cut back as after a failed read.
// Plain and zstd inputs do not need it.
struct no_library_case {
    const char* name;
    std::vector<std::string> args;
    std::string (*make)(const std::string& text);  // the contents of "in.bin"
    bool piped;      // in.bin as standard input
    int exit_code;
    bool database;   // a database is left (empty and sound)
};

const no_library_case no_library_cases[] = {
    {"gzip_file_with_o", {"-o", "db", "in.bin"},
     [](const std::string& t) { return packed(t, packing::gzip); }, false, 69, false},
    {"zip_file_in_the_two_name_form", {"in.bin", "db"},
     [](const std::string& t) { return archived({{"a.pgn", t}}, archive_kind::zip); }, false, 69,
     false},
    {"xz_among_several", {"-o", "db", "games.pgn", "in.bin"},
     [](const std::string& t) { return packed(t, packing::xz); }, false, 69, false},
    {"bzip2_from_standard_input", {"-j", "4", "-", "db"},
     [](const std::string& t) { return packed(t, packing::bzip2); }, true, 69, true},
    {"zstd_file", {"in.bin", "db"}, [](const std::string& t) { return packed(t, packing::zstd); },
     false, 0, true},
    // A tar inside zstd shows only when decoded, as a stream does.
    {"tar_inside_a_zstd_file", {"in.bin", "db"},
     [](const std::string& t) { return archived({{"a.pgn", t}}, archive_kind::tar_zstd); }, false,
     69, true},
    {"zstd_from_standard_input", {"-", "db"},
     [](const std::string& t) { return packed(t, packing::zstd); }, true, 0, true},
    {"plain_file", {"in.bin", "db"}, [](const std::string& t) { return t; }, false, 0, true},
};

class without_libarchive : public testing::TestWithParam<no_library_case> {};

TEST_P(without_libarchive, refuses_only_the_inputs_that_need_it) {
    temp_dir dir;
    const std::string text = sample_text();
    ASSERT_TRUE(write_file(dir / "games.pgn", text));
    ASSERT_TRUE(write_file(dir / "in.bin", GetParam().make(text)));
    run_request request;
    request.args        = GetParam().args;
    request.cwd         = dir.path();
    request.environment = {"KONVERT_ARCHIVE_LIBRARY=libkonvert-test-missing.so.0"};
    if (GetParam().piped)
        request.input = read_file(dir / "in.bin");
    const run_output r = run_binary(request);
    EXPECT_EQ(r.exit_code, GetParam().exit_code) << r.err;
    if (GetParam().exit_code == 0) {
        EXPECT_EQ(r.err, "");
    } else {
        const std::string shown = GetParam().piped ? "standard input" : "in.bin";
        EXPECT_EQ(r.err, "konvert: " + shown
                             + ": needs libarchive, which cannot be loaded: "
                               "libkonvert-test-missing.so.0: cannot open shared object file: No "
                               "such file or directory\n");
    }
    EXPECT_EQ(file_present(dir / "DB.I30"), GetParam().database);
    EXPECT_EQ(file_present(dir / "DB.G30"), GetParam().database);
    if (GetParam().database) {
        const database_check check = check_database(dir / "DB");
        EXPECT_EQ(check.problem, "");
        if (GetParam().exit_code != 0) {
            EXPECT_EQ(check.games, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(input, without_libarchive, testing::ValuesIn(no_library_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Every file of the real corpus through gzip and zstd: the same database and
// log lines as the plain file.
TEST(input, every_real_corpus_file_through_gzip_and_zstd_converts_as_the_plain_file) {
    const std::vector<std::string> files = real_corpus_files();
    if (files.empty())
        GTEST_SKIP() << "no real corpus in " << real_corpus_dir();
    temp_dir dir;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string text = read_file(file);
        ASSERT_TRUE(write_file(dir / "g.pgn", text));
        const run_trace plain = run_in(dir, {"g.pgn", "db"}, "g.log");
        std::filesystem::remove(dir / "g.log");
        for (const packing p : {packing::gzip, packing::zstd}) {
            SCOPED_TRACE(packing_name(p));
            ASSERT_TRUE(write_file(dir / "g.z", packed(text, p)));
            std::filesystem::remove(dir / "DB.log");
            const run_trace got = run_in(dir, {"g.z", "db"}, "DB.log");
            expect_same_database(plain, got);
            EXPECT_EQ(got.r.out, plain.r.out);
        }
    }
}

}  // namespace
}  // namespace konvert::test
