// The slots of the parallel run: the console lines of a game come back
// exactly and in order, every game reaches the writer once and in input
// order however the workers finish, a slot is not reused before its game is
// written, and a stop ends every stage.
#include "driver/game_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace konvert {
namespace {

struct lines_case {
    const char* name;
    std::vector<std::string> lines;
};
const lines_case lines_cases[] = {
    {"none", {}},
    {"one", {"  Illegal Move!!"}},
    {"an_empty_line_among_others", {"  move: 12.Ke3 illegal!!", "", "  Illegal Move!!"}},
    // A line holds whatever bytes its move word had.
    {"line_ends_and_zero_bytes_inside", {std::string("a\nb\r\0c", 6), "\n"}},
    {"beyond_the_reserved_room", {std::string(700, 'x'), std::string(300, 'y'), "z"}},
};

class captured_lines_cases : public testing::TestWithParam<lines_case> {};

TEST_P(captured_lines_cases, come_back_whole_and_in_order_after_reuse) {
    captured_lines captured;
    collecting_sink expected;
    // A first game's lines, cleared: nothing of them may come back.
    captured.write_line("  Game too long!!");
    captured.clear();
    for (const std::string& line : GetParam().lines) {
        captured.write_line(line);
        expected.write_line(line);
    }
    EXPECT_EQ(captured.empty(), GetParam().lines.empty());
    collecting_sink replayed;
    captured.replay(replayed);
    EXPECT_EQ(replayed.lines, expected.lines);
    collecting_sink again;
    captured.replay(again);
    EXPECT_EQ(again.lines, expected.lines) << "a replay leaves the lines in place";
}

INSTANTIATE_TEST_SUITE_P(game_ring, captured_lines_cases, testing::ValuesIn(lines_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// The stages on threads of their own, as the parallel loop runs them: the
// reader marks each slot with its game's number, a worker checks the mark,
// adds its own and takes a while of varying length, and the writer checks
// both marks in input order. A slot reused too early, a game handed out
// twice or skipped, or a game written before it is finished shows as a
// wrong mark.
struct ring_run {
    int size;
    int workers;
    std::int64_t games;
    std::int64_t stop_after;  // the writer stops before this game; games: never
};

void mark(game_slot& slot, std::int64_t game) {
    slot.game.white.clear();
    slot.game.white.append(std::to_string(game));
}

void run_stages(const ring_run& run) {
    game_ring ring(run.size);
    ASSERT_TRUE(ring.ok());
    std::atomic<int> wrong_marks{0};
    std::atomic<std::int64_t> last_read{-1};

    std::thread reader([&] {
        for (std::int64_t game = 0; game < run.games && ring.wait_for_room(game); ++game) {
            game_slot& slot = ring.slot(game);
            mark(slot, game);
            slot.game.black.clear();
            last_read = game;
            ring.publish(game, game + 1 == run.games);
        }
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < run.workers; ++w) {
        workers.emplace_back([&, w] {
            std::mt19937 rng(static_cast<unsigned>(w) + 1);
            std::int64_t game = 0;
            while (ring.take(game)) {
                game_slot& slot = ring.slot(game);
                if (slot.game.white.view() != std::to_string(game))
                    ++wrong_marks;
                // Some games take much longer than others, so that later
                // games finish first.
                for (unsigned spin = rng() % 2000; spin != 0; --spin)
                    std::atomic_signal_fence(std::memory_order_seq_cst);
                slot.game.black.append(std::to_string(game));
                ring.finish(game);
            }
        });
    }

    std::int64_t written = 0;
    for (; written < run.games && written < run.stop_after; ++written) {
        ring.wait_finished(written);
        const game_slot& slot = ring.slot(written);
        EXPECT_EQ(slot.game.white.view(), std::to_string(written));
        EXPECT_EQ(slot.game.black.view(), std::to_string(written));
        ring.release(written);
    }
    ring.stop();
    reader.join();
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(wrong_marks, 0);
    EXPECT_EQ(written, std::min(run.games, run.stop_after));
    // The reader never runs more than a ring ahead of the writer.
    EXPECT_LT(last_read - written, run.size);
}

TEST(game_ring, every_game_reaches_the_writer_once_and_in_order) {
    const ring_run runs[] = {
        {1, 1, 300, 300},  // a single slot: every stage waits for the others
        {4, 3, 5000, 5000},
        {64, 8, 20000, 20000},
        {4, 2, 1, 1},  // the only game is the last
    };
    for (const ring_run& run : runs) {
        SCOPED_TRACE("ring of " + std::to_string(run.size) + ", " + std::to_string(run.workers)
                     + " workers, " + std::to_string(run.games) + " games");
        run_stages(run);
    }
}

TEST(game_ring, a_stop_ends_the_reader_and_the_workers_wherever_they_wait) {
    const ring_run runs[] = {
        {4, 2, 100000, 0},    // before the first game is written
        {8, 3, 100000, 500},  // with the ring full and the reader waiting for room
        {64, 6, 100000, 1000},
    };
    for (const ring_run& run : runs) {
        SCOPED_TRACE("stop after " + std::to_string(run.stop_after) + " games");
        run_stages(run);
    }
}

}  // namespace
}  // namespace konvert
