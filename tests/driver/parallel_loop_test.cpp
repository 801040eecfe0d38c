// The parallel game loop against the one-thread loop when the PGN file fails
// in the middle: the failed read belongs to the game being read, so the run
// keeps and shows exactly the games before it and names the same failure,
// however far the reading thread has got ahead of the writer.
#include "driver/parallel_loop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "driver/game_loop.h"
#include "driver/run_state.h"
#include "support/loop_harness.h"
#include "support/temp_dir.h"

namespace konvert {
namespace {

using test::loop_trace;
using test::text_before_a_hole;

// Runs one loop (`workers` 1: the one-thread loop) over `text`.
bool run_loop(const test::temp_dir& dir, const text_before_a_hole& text, int workers,
              loop_trace& trace) {
    return test::run_loop(
        dir, std::to_string(workers), [&](buffered_file& f) { return text.open(f); },
        [&](run_state& run) {
            if (workers == 1)
                run_game_loop(run);
            else
                run_parallel_loop(run, workers);
        },
        trace);
}

// The length of the text before the hole: the failure comes in the first
// block, on a block boundary, or some blocks in, with the reading thread far
// ahead of the writer.
class read_failure : public testing::TestWithParam<std::size_t> {};

TEST_P(read_failure, keeps_and_shows_the_games_of_the_one_thread_loop) {
    test::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string pgn = test::games_with_lines(4000).substr(0, GetParam());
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
