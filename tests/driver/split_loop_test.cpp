// The game loop over a PGN file split into parts against the one-thread
// loop: the same console text, database, log, counts and failure, wherever
// the parts begin. Tiny parts put a boundary next to every kind of text: in
// tag sections, in comments and variations that hold tag lines, behind move
// texts without a result word, behind a comment left open after a result.
#include "driver/split_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "driver/game_loop.h"
#include "driver/run_state.h"
#include "support/loop_harness.h"
#include "support/real_corpus.h"
#include "support/temp_dir.h"

namespace konvert {
namespace {

using test::loop_trace;
using test::real_corpus_dir;
using test::real_corpus_files;
using test::temp_dir;

void expect_same(const loop_trace& one, const loop_trace& split) {
    EXPECT_EQ(split.examined, one.examined);
    EXPECT_EQ(split.omitted, one.omitted);
    EXPECT_EQ(split.failed, one.failed);
    EXPECT_EQ(split.error, one.error);
    EXPECT_EQ(split.file, one.file);
    // Compared whole: the texts can be long.
    EXPECT_TRUE(split.out == one.out) << "console text differs:\n" << split.out.substr(0, 2000);
    EXPECT_TRUE(split.index == one.index) << "index differs";
    EXPECT_TRUE(split.games == one.games) << "games file differs";
    EXPECT_TRUE(split.log == one.log) << "log differs:\n" << split.log.substr(0, 2000);
}

bool open_file(buffered_file& f, const std::string& path) {
    open_reader(f, path);
    return !io_failure.failed;
}

// The file converted by the one-thread loop and by the split loop with each
// part length and number of workers.
void expect_split_as_one_thread(const std::string& path, const std::vector<std::int64_t>& parts,
                                const std::vector<int>& workers) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    loop_trace one;
    ASSERT_TRUE(test::run_loop(
        dir, "one", [&](buffered_file& f) { return open_file(f, path); },
        [](run_state& run) { run_game_loop(run); }, one));
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    for (const std::int64_t part : parts) {
        for (const int n : workers) {
            SCOPED_TRACE("parts of " + std::to_string(part) + " bytes, " + std::to_string(n)
                         + " workers");
            loop_trace split;
            const std::string tag = std::to_string(part) + "-" + std::to_string(n);
            ASSERT_TRUE(test::run_loop(
                dir, tag, [&](buffered_file& f) { return open_file(f, path); },
                [&](run_state& run) {
                    run_split_loop(run, n, {0, size, part});
                },
                split));
            expect_same(one, split);
            {
                // Shorter parts toward the end, down to a seventh of the
                // length: boundaries closer together at the end.
                SCOPED_TRACE("with a shrinking tail");
                loop_trace tail;
                const std::int64_t shortest = part / 7 > 0 ? part / 7 : 1;
                ASSERT_TRUE(test::run_loop(
                    dir, tag + "t", [&](buffered_file& f) { return open_file(f, path); },
                    [&](run_state& run) {
                        run_split_loop(run, n, {0, size, part, shortest});
                    },
                    tail));
                expect_same(one, tail);
            }
            // The same file read as a stream: once, in blocks of one part,
            // with only a few parts held (tiny parts make runs give up and
            // the writer's run read on in their place).
            SCOPED_TRACE("as a stream");
            loop_trace stream;
            ASSERT_TRUE(test::run_loop(
                dir, tag + "s", [&](buffered_file& f) { return open_file(f, path); },
                [&](run_state& run) {
                    run_split_loop(run, n, {0, -1, part});
                },
                stream));
            expect_same(one, stream);
        }
    }
}

TEST(split_loop, every_file_of_the_real_corpus_as_on_one_thread) {
    const std::vector<std::string> files = real_corpus_files();
    if (files.empty())
        GTEST_SKIP() << "the shared corpus is not here: " << real_corpus_dir();
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        expect_split_as_one_thread(file, {1000, 16384}, {3});
    }
}

// Pieces of PGN that the reading must take across a part boundary exactly as
// the one reader does.
std::vector<std::string> pgn_pieces() {
    const std::string tags = "[Event \"E\"]\n[White \"W\"]\n[Black \"B\"]\n\n";
    return {
        tags + "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n\n",
        tags + "1. e4 e5 2. Ke3 *\n\n",                      // an illegal move
        "[White \"W\"]\n\n[Event \"not first\"]\n[Black \"B\"]\n\n1. d4 d5 1/2-1/2\n\n",
        tags + "1. e4 e5\n",                                 // no result word: the next tag
                                                             // line ends it
        tags + "1. e4 {a comment\n[Event \"in a comment\"]\n[White \"X\"]\n} e5 0-1\n\n",
        tags + "1. e4 (1. d4 d5\n[Event \"in a variation\"]\n) e5 *\n\n",
        tags + "1. e4 e5 1-0 {left open\n\n",                // swallows what follows up to a "}"
        "} [Event \"behind a closing brace\"]\n\n1. c4 *\n\n",
        "}\n",
        tags + "1. e4 ; [Event \"in a line comment\"]\n e5 *\n\n",
        "  [Event \"leading blanks\"]\n  [Site \"S\"]\n\n1. Nf3 *\n\n",
        "[Event \"crlf\"]\r\n[White \"W\"]\r\n\r\n1. e4 e5 *\r\n\r\n",
        "[Event \"cr\"]\r[White \"W\"]\r\r1. e4 e5 *\r\r",
        "some prose between games, 1. e4 e5\n\n",
        "%escape line [Event \"x\"]\n",
        "[Event \"no quote]\n",
        // Lines that look like a game's first line to the search but start
        // inside a comment or variation: read from there, they say another thing.
        tags + "1. e4 {c\n[\"x] } [Event \"behind a comment\"]\n\n1. d4 *\n\n",
        tags + "1. e4 (1. d4\n[\"x] ) [Event \"behind a variation\"]\n\n1. d4 *\n\n",
        tags + "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O "
               "9. h3 Nb8 10. d4 Nbd7 1-0\n\n",
    };
}

std::string mixed_pgn(std::uint32_t seed, int pieces) {
    std::mt19937 rng(seed);
    const std::vector<std::string> all = pgn_pieces();
    std::uniform_int_distribution<std::size_t> pick(0, all.size() - 1);
    std::string text;
    for (int i = 0; i < pieces; ++i)
        text += all[pick(rng)];
    return text;
}

class split_mixed : public testing::TestWithParam<std::uint32_t> {};

TEST_P(split_mixed, tiny_parts_as_on_one_thread) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir / "mixed.pgn";
    // Endings of every kind: the last piece may leave a comment open or the
    // last line without a line break.
    std::string text = mixed_pgn(GetParam(), 300);
    if (GetParam() % 3 == 1)
        text.pop_back();
    ASSERT_TRUE(test::write_file(path, text));
    SCOPED_TRACE("seed " + std::to_string(GetParam()));
    expect_split_as_one_thread(path, {61, 200, 1500}, {2, 5});
}

INSTANTIATE_TEST_SUITE_P(split_loop, split_mixed, testing::Range<std::uint32_t>(1, 9));

struct fixed_case {
    const char* name;
    std::string text;
};
void PrintTo(const fixed_case& c, std::ostream* os) {
    *os << c.name;
}

std::vector<fixed_case> fixed_cases() {
    const std::string game = "[Event \"E\"]\n[White \"W\"]\n\n1. e4 e5 1-0\n\n";
    std::string many;
    for (int i = 0; i < 200; ++i)
        many += game;
    return {
        {"a_byte_order_mark_before_the_first_game", "\xEF\xBB\xBF" + many},
        {"a_comment_opened_in_the_middle_never_closed",
         many + "[Event \"X\"]\n\n1. e4 {open\n" + many},
        {"a_variation_opened_in_the_middle_never_closed",
         many + "[Event \"X\"]\n\n1. e4 (1. d4\n" + many},
        {"a_line_too_long_across_parts",
         many + "[Event \"X\"]\n\n1. e4 " + std::string(1100000, 'x') + " *\n\n" + many},
        {"a_tag_line_too_long",
         many + "[Event \"" + std::string(1100000, 'y') + "\"]\n\n1. e4 *\n" + many},
        {"only_tags_at_the_end", many + "[Event \"X\"]\n[White \"Y\"]\n"},
        {"text_without_any_game", std::string(5000, 'z') + "\n1. e4 e5\n"},
    };
}

class split_fixed : public testing::TestWithParam<fixed_case> {};

TEST_P(split_fixed, as_on_one_thread) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir / "input.pgn";
    ASSERT_TRUE(test::write_file(path, GetParam().text));
    expect_split_as_one_thread(path, {97, 4096, 1 << 20}, {1, 4});
}

INSTANTIATE_TEST_SUITE_P(split_loop, split_fixed, testing::ValuesIn(fixed_cases()),
                         [](const testing::TestParamInfo<fixed_case>& p) {
                             return std::string(p.param.name);
                         });

// A read that fails in the middle: the game being read there is the last
// one shown, as on one thread, whichever part's reader meets the failure
// first.
class split_read_failure : public testing::TestWithParam<std::size_t> {};

TEST_P(split_read_failure, keeps_and_shows_the_games_of_the_one_thread_loop) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string pgn = test::games_with_lines(4000).substr(0, GetParam());
    const test::text_before_a_hole text(pgn);
    loop_trace one;
    if (!test::run_loop(
            dir, "one", [&](buffered_file& f) { return text.open(f); },
            [](run_state& run) { run_game_loop(run); }, one))
        GTEST_SKIP() << "/proc/self/mem cannot be read here";
    EXPECT_TRUE(one.failed);
    EXPECT_EQ(one.error, EIO);
    for (const std::int64_t part : {std::int64_t{3000}, std::int64_t{20000}}) {
        SCOPED_TRACE("parts of " + std::to_string(part));
        loop_trace split;
        ASSERT_TRUE(test::run_loop(
            dir, "split" + std::to_string(part), [&](buffered_file& f) { return text.open(f); },
            [&](run_state& run) {
                run_split_loop(run, 3,
                               {text.offset(), static_cast<std::int64_t>(pgn.size()), part});
            },
            split));
        expect_same(one, split);
    }
    // Read as a stream, in blocks of whole refills.
    for (const std::int64_t part : {std::int64_t{10000}, std::int64_t{30000}}) {
        SCOPED_TRACE("a stream in parts of " + std::to_string(part));
        loop_trace stream;
        ASSERT_TRUE(test::run_loop(
            dir, "stream" + std::to_string(part), [&](buffered_file& f) { return text.open(f); },
            [&](run_state& run) {
                run_split_loop(run, 3, {0, -1, part});
            },
            stream));
        expect_same(one, stream);
    }
}

INSTANTIATE_TEST_SUITE_P(split_loop, split_read_failure,
                         testing::Values(std::size_t{5000}, std::size_t{40000},
                                         std::size_t{123457}));

// A split of nothing (as a caller might make for an empty text) runs the
// one-thread loop instead of waiting for a part that never comes.
TEST(split_loop, an_empty_split_is_the_one_thread_loop) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir / "input.pgn";
    ASSERT_TRUE(test::write_file(path, "[Event \"E\"]\n\n1. e4 e5 1-0\n"));
    loop_trace one;
    loop_trace split;
    ASSERT_TRUE(test::run_loop(
        dir, "one", [&](buffered_file& f) { return open_file(f, path); },
        [](run_state& run) { run_game_loop(run); }, one));
    ASSERT_TRUE(test::run_loop(
        dir, "split", [&](buffered_file& f) { return open_file(f, path); },
        [](run_state& run) {
            run_split_loop(run, 4, {0, 0, 0});
        },
        split));
    expect_same(one, split);
    EXPECT_EQ(split.examined, 1);
}

TEST(plan_split, parts_of_a_regular_file_not_yet_read) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    struct size_case {
        const char* name;
        std::int64_t size;
        int workers;
        std::int64_t part;
        std::int64_t tail;  // the shortest part toward the end
    };
    const size_case cases[] = {
        {"small.pgn", 100, 4, 16 << 10, 16 << 10},  // at least 16 KiB
        {"8MiB.pgn", std::int64_t{8} << 20, 4, 256 << 10,
         16 << 10},  // about eight parts per worker
        {"64MiB.pgn", std::int64_t{64} << 20, 4, 1 << 20, 64 << 10},  // at most 1 MiB
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        ASSERT_TRUE(test::write_file(path, ""));
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(c.size));
        reset_io_state();
        buffered_file f;
        open_reader(f, path);
        input_split split;
        ASSERT_TRUE(plan_split(f, c.workers, split));
        EXPECT_EQ(split.base, 0);
        EXPECT_EQ(split.size, c.size);
        EXPECT_EQ(split.part, c.part);
        EXPECT_EQ(split.tail, c.tail);
        // Once reading has begun, the parts could no longer start fresh.
        buf_read_char(f);
        EXPECT_FALSE(plan_split(f, c.workers, split));
        close_reader(f);
    }
}

TEST(plan_split, not_for_a_file_without_a_length) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(test::write_file(dir / "empty.pgn", ""));
    for (const std::string& path : {dir / "empty.pgn", std::string("/proc/self/status")}) {
        SCOPED_TRACE(path);
        reset_io_state();
        buffered_file f;
        open_reader(f, path);
        if (io_failure.failed)
            continue;
        input_split split;
        EXPECT_FALSE(plan_split(f, 4, split));
        close_reader(f);
    }
}

}  // namespace
}  // namespace konvert
