// The log of omitted games: its columns, CR LF line ends, and a file that is
// created only with the first omitted game.
#include "driver/omitted_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/temp_dir.h"

namespace konvert {
namespace {

TEST(format_log_line, number_in_six_columns_then_four_blanks_then_players) {
    struct line_case {
        const char* name;
        std::int64_t number;
        std::string players, line;
    };
    // The number is set to the right in six columns, so 7 gets five blanks before it. A seventh
    // digit is not cut off but moves the rest of the line by one column.
    const line_case cases[] = {
        {"seventh_game", 7, "Anderssen - Kieseritzky", "     7    Anderssen - Kieseritzky\r\n"},
        {"no_players", 1, "", "     1    \r\n"},
        {"six_digits_fill_the_column", 123456, "A", "123456    A\r\n"},
        {"seven_digits_shift_the_rest", 1234567, "A", "1234567    A\r\n"},
        {"players_of_46_characters", 12, std::string(46, 'p'),
         "    12    " + std::string(46, 'p') + "\r\n"},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format_log_line(c.number, c.players).view(), c.line);
    }
}

TEST(omitted_log, is_created_only_with_the_first_omitted_game) {
    test::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string name = dir / "games.log";
    // A log of an earlier run shows the difference: without an omitted game it must stay as it is,
    // and the first added line must replace it, not follow it.
    ASSERT_TRUE(test::write_file(name, "earlier run\r\n"));
    {
        omitted_log log(name);
        log.close();
        EXPECT_FALSE(log.created());
    }
    EXPECT_EQ(test::read_file(name), "earlier run\r\n");
    {
        omitted_log log(name);
        log.add(3, "A - B");
        log.add(7, "");
        log.close();
        EXPECT_FALSE(log.failed());
    }
    EXPECT_EQ(test::read_file(name), "     3    A - B\r\n     7    \r\n");
}

TEST(omitted_log, lines_beyond_its_buffer_arrive_whole_and_in_order) {
    test::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string name = dir / "games.log";
    std::string expected;
    {
        // There is no close() here: leaving the scope has to bring the remaining lines to the file
        // before it is read below.
        omitted_log log(name);
        for (int i = 1; i <= 300; ++i) {
            const std::string players = "White " + std::to_string(i) + " - Black";
            log.add(i, players);
            expected += format_log_line(i, players).view();
        }
    }
    // Guards the test itself: shorter lines or fewer games could fit the buffer and prove nothing.
    // The 300 lines now make 8592 bytes.
    EXPECT_GT(expected.size(), 8192u);
    EXPECT_EQ(test::read_file(name), expected);
}

TEST(omitted_log, a_log_that_cannot_be_created_is_a_failure) {
    test::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    omitted_log log(dir / "missing/games.log");
    // Naming a file in a missing directory is no failure yet, because the file is first created
    // when a game is added.
    EXPECT_FALSE(log.failed());
    log.add(1, "A - B");
    log.close();
    EXPECT_TRUE(log.failed());
    EXPECT_EQ(log.error(), ENOENT);
}

}  // namespace
}  // namespace konvert
