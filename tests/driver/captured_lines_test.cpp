// The console lines of a game come back exactly and in order, also after the
// buffer is reused for another game.
#include "driver/captured_lines.h"

#include <gtest/gtest.h>

#include <string>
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

INSTANTIATE_TEST_SUITE_P(captured_lines, captured_lines_cases, testing::ValuesIn(lines_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace konvert
