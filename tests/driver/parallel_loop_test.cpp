// The parallel game loop against the one-thread loop when the PGN file fails
// in the middle: the failed read belongs to the game being read, so the run
// keeps and shows exactly the games before it and names the same failure,
// however far the reading thread has got ahead of the writer.
#include "driver/parallel_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "driver/game_loop.h"
#include "driver/run_state.h"
#include "support/temp_dir.h"

namespace konvert {
namespace {

// A PGN text that the file services read through /proc/self/mem, placed so
// that it ends where mapped memory ends: the block read across its end comes
// back short and the next read fails with EIO, as a disk that fails there.
class text_before_a_hole {
  public:
    explicit text_before_a_hole(const std::string& text) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        mapped_         = (text.size() + page - 1) / page * page + page;
        void* const area =
            ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area == MAP_FAILED)
            return;
        base_ = static_cast<char*>(area);
        // The last page goes again, so that the hole is right behind the text.
        ::munmap(base_ + mapped_ - page, page);
        mapped_ -= page;
        start_ = base_ + mapped_ - text.size();
        std::memcpy(start_, text.data(), text.size());
    }
    ~text_before_a_hole() {
        if (base_ != nullptr)
            ::munmap(base_, mapped_);
    }
    text_before_a_hole(const text_before_a_hole&)            = delete;
    text_before_a_hole& operator=(const text_before_a_hole&) = delete;

    // Opens `f` on the text; false where this system does not allow it.
    bool open(buffered_file& f) const {
        if (start_ == nullptr)
            return false;
        open_reader(f, "/proc/self/mem");
        return !f.broken && !io_failure.failed
               && ::lseek(f.file.fd, static_cast<off_t>(reinterpret_cast<std::uintptr_t>(start_)),
                          SEEK_SET)
                      != -1;
    }

  private:
    char* base_         = nullptr;
    char* start_        = nullptr;
    std::size_t mapped_ = 0;
};

// What a loop left: the console text, the two database files, the counts and
// the failure it recorded.
struct loop_trace {
    std::string out, index, games, log;
    std::int64_t examined = -1, omitted = -1;
    bool failed = false;
    int error   = 0;
    std::string file;
};

// Runs one loop (`workers` 1: the one-thread loop) over `text`, with the
// console on a file, as the conversion run does between opening and closing.
bool run_loop(const test::temp_dir& dir, const text_before_a_hole& text, int workers,
              loop_trace& trace) {
    reset_io_state();
    const std::string out_name = dir / ("out" + std::to_string(workers));
    const int out              = ::open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null_fd          = ::open("/dev/null", O_RDWR);
    {
        console con(out, null_fd, null_fd);
        run_state run(con, dir / "games.log");
        if (!text.open(run.pgn_file)) {
            ::close(out);
            ::close(null_fd);
            return false;
        }
        create_writer(run.db.index_file, dir / "DB.I30");
        create_writer(run.db.games_file, dir / "DB.G30");
        buf_write_long(run.db.index_file, 0);
        if (workers == 1)
            run_game_loop(run);
        else
            run_parallel_loop(run, workers);
        close_reader(run.pgn_file);
        close_writer(run.db.index_file);
        close_writer(run.db.games_file);
        con.flush();
        trace.examined = run.counts.examined;
        trace.omitted  = run.counts.omitted;
        trace.failed   = io_failure.failed;
        trace.error    = io_failure.error;
        trace.file     = io_failure.file;
    }
    ::close(out);
    ::close(null_fd);
    trace.out   = test::read_file(out_name);
    trace.index = test::read_file(dir / "DB.I30");
    trace.games = test::read_file(dir / "DB.G30");
    trace.log   = test::read_file(dir / "games.log");
    return true;
}

std::string games_with_lines(int count) {
    std::string pgn;
    for (int i = 1; i <= count; ++i) {
        pgn += "[White \"W" + std::to_string(i) + "\"]\n[Black \"B\"]\n\n";
        pgn += i % 3 == 0 ? "1. e4 e5 2. Ke3 *\n\n" : "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *\n\n";
    }
    return pgn;
}

// The length of the text before the hole: the failure comes in the first
// block, on a block boundary, or some blocks in, with the reading thread far
// ahead of the writer.
class read_failure : public testing::TestWithParam<std::size_t> {};

TEST_P(read_failure, keeps_and_shows_the_games_of_the_one_thread_loop) {
    test::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string pgn = games_with_lines(4000).substr(0, GetParam());
    const text_before_a_hole text(pgn);
    loop_trace one, parallel;
    if (!run_loop(dir, text, 1, one))
        GTEST_SKIP() << "/proc/self/mem cannot be read here";
    ASSERT_TRUE(run_loop(dir, text, 3, parallel));

    EXPECT_TRUE(one.failed);
    EXPECT_EQ(one.error, EIO);
    EXPECT_EQ(one.file, "/proc/self/mem");
    EXPECT_EQ(parallel.failed, one.failed);
    EXPECT_EQ(parallel.error, one.error);
    EXPECT_EQ(parallel.file, one.file);
    EXPECT_EQ(parallel.examined, one.examined);
    EXPECT_EQ(parallel.omitted, one.omitted);
    EXPECT_EQ(parallel.out, one.out);
    EXPECT_EQ(parallel.index, one.index);
    EXPECT_EQ(parallel.games, one.games);
    EXPECT_EQ(parallel.log, one.log);
    // Past the first block the failure comes behind games that are kept.
    if (GetParam() > static_cast<std::size_t>(file_buffer_size)) {
        EXPECT_GT(one.examined, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(parallel_loop, read_failure,
                         testing::Values(std::size_t{5000}, std::size_t{40000},
                                         std::size_t{123457}));

}  // namespace
}  // namespace konvert
