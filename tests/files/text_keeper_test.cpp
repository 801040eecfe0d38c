// Keeping a reader's bytes across refills: any range from the place kept
// from to the place read comes out whole, whatever the buffer's capacity, and
// a text longer than the limit comes out not at all.
#include "files/text_keeper.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace konvert {
namespace {

std::string sample_text(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}

// Reads up to (not including) byte `end`.
void read_to(buffered_file& f, std::int64_t end) {
    while (f.last_pos + 1 < end)
        buf_read_char(f);
}

class text_keeper_capacities : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(text_keeper_capacities, gives_each_range_whole_once_read) {
    const std::string text = sample_text(200);
    test::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(test::write_file(dir / "in.pgn", text));
    reset_io_state();
    buffered_file f;
    f.capacity = GetParam();
    open_reader(f, dir / "in.pgn");
    text_keeper keeper;
    f.keeper = &keeper;
    keeper.start_at(0);
    // Ranges of every length, some ending in the middle of a buffer, some at its end.
    const std::vector<std::int64_t> ends = {17, 40, 41, 95, 96, 160, 200};
    std::int64_t start                   = 0;
    for (const std::int64_t end : ends) {
        read_to(f, end);
        // Appended to what the string holds.
        std::string out = "x";
        ASSERT_TRUE(keeper.copy(f, start, end, out)) << start << "-" << end;
        const std::string_view range(text.data() + start, static_cast<std::size_t>(end - start));
        EXPECT_EQ(out.substr(0, 1), "x");
        EXPECT_EQ(out.substr(1), range);
        // The next range starts a little before the end of this one.
        start = end - 3;
        keeper.keep_from(start);
    }
    // Past the end of the input: what was read stays.
    buf_read_char(f);
    ASSERT_TRUE(f.end_of_input);
    std::string out;
    ASSERT_TRUE(keeper.copy(f, 197, 200, out));
    EXPECT_EQ(out, text.substr(197));
    EXPECT_FALSE(keeper.copy(f, 150, 160, out)) << "let go before the place kept from";
    close_reader(f);
}

INSTANTIATE_TEST_SUITE_P(text_keeper, text_keeper_capacities,
                         ::testing::Values(1, 2, 7, 64, 10000));

TEST(text_keeper, a_text_longer_than_the_limit_is_not_given_out_and_the_next_one_is) {
    const std::string text = sample_text(60);
    test::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(test::write_file(dir / "in.pgn", text));
    reset_io_state();
    buffered_file f;
    f.capacity = 4;
    open_reader(f, dir / "in.pgn");
    text_keeper keeper(10);
    f.keeper = &keeper;
    keeper.start_at(0);
    read_to(f, 30);
    std::string out;
    EXPECT_FALSE(keeper.copy(f, 0, 30, out));
    EXPECT_FALSE(keeper.copy(f, 20, 30, out)) << "bytes before it were let go";
    EXPECT_TRUE(out.empty());
    keeper.keep_from(30);
    read_to(f, 38);
    ASSERT_TRUE(keeper.copy(f, 30, 38, out));
    EXPECT_EQ(out, text.substr(30, 8));
    close_reader(f);
}

}  // namespace
}  // namespace konvert
