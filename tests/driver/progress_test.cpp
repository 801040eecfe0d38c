// The progress line from column 10 and the messages between its updates, as
// they reach standard output.
#include "driver/progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace konvert {
namespace {

// The share read, the rate and the time left behind the counters on a
// terminal; nothing while nothing can be told.
TEST(meter_text, share_rate_and_time_left) {
    // Here 50,000,000 bytes in 2 seconds are 25.0 MB/s, and the 150,000,000 still to read take 6
    // seconds more.
    EXPECT_EQ(meter_text(50'000'000, 200'000'000, 2.0).view(), "  25%  25.0 MB/s  0:06 left");
    // At one byte a second 9,999,999,999 seconds remain: 166666666 minutes and 39 seconds, as
    // minutes do not carry over into hours.
    EXPECT_EQ(meter_text(1, 10'000'000'000, 1.0).view(), "  0%  0.0 MB/s  166666666:39 left");
    // A reader ahead of the total (read-ahead of the parallel run) shows 99%.
    EXPECT_EQ(meter_text(300, 200, 1.0).view(), "  99%  0.0 MB/s  0:00 left");
    // Nothing read, no total, or only a tenth of a second gone: each alone leaves the text empty.
    EXPECT_EQ(meter_text(0, 200, 1.0).view(), "");
    EXPECT_EQ(meter_text(100, 0, 1.0).view(), "");
    EXPECT_EQ(meter_text(100, 200, 0.1).view(), "");
}

TEST(progress_text, counters_and_words) {
    EXPECT_EQ(progress_text(0, 0).view(), "0  Games examined  0  Games omitted");
    EXPECT_EQ(progress_text(1234567890123, 17).view(),
              "1234567890123  Games examined  17  Games omitted");
}

// The pipe takes the place of standard output. Nothing drains it while the console writes, so a
// test's output must fit in it.
class progress_on_a_pipe : public testing::Test {
  protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        read_end  = fds[0];
        write_end = fds[1];
        ::fcntl(read_end, F_SETFL, O_NONBLOCK);
        null_fd = ::open("/dev/null", O_RDWR);
    }
    void TearDown() override {
        ::close(read_end);
        ::close(write_end);
        ::close(null_fd);
    }
    std::string output() const {
        std::string out;
        char block[4096];
        ssize_t n;
        // The fixture keeps the write end open, so a blocking read would wait for ever on the
        // empty pipe; the non-blocking one returns -1 and ends the loop.
        while ((n = ::read(read_end, block, sizeof block)) > 0)
            out.append(block, static_cast<std::size_t>(n));
        return out;
    }
    int read_end = -1, write_end = -1, null_fd = -1;
};

// Back to the start of the line and over nine blanks, so what follows begins in column 10.
constexpr const char* column_10 = "\r         ";

TEST_F(progress_on_a_pipe, every_update_is_drawn_and_messages_follow_it) {
    {
        console con(write_end, null_fd, null_fd);
        // With false each of the three updates must reach the pipe; the next test passes true and
        // lets updates be merged.
        progress_line progress(con, false);
        console_sink sink(con, progress);
        con.line_end();
        progress.update(1, 0);
        sink.write_line("  Illegal Move!!");
        progress.update(2, 1);
        progress.update(3, 1);
        progress.finish();
        ASSERT_TRUE(con.flush());
    }
    // The message goes behind the counters and ends their line; the next update starts with the
    // carriage return again, and finish adds nothing after the last one.
    EXPECT_EQ(output(), std::string("\n") + column_10 + "1  Games examined  0  Games omitted"
                            + "  Illegal Move!!\n" + column_10
                            + "2  Games examined  1  Games omitted" + column_10
                            + "3  Games examined  1  Games omitted");
}

TEST_F(progress_on_a_pipe, coalesced_updates_still_show_the_state_before_a_message_and_the_last) {
    {
        console con(write_end, null_fd, null_fd);
        progress_line progress(con, true);
        console_sink sink(con, progress);
        for (int i = 1; i <= 500; ++i)
            progress.update(i, 0);
        sink.write_line("  Illegal Move!!");
        for (int i = 501; i <= 1000; ++i)
            progress.update(i, 1);
        progress.finish();
        ASSERT_TRUE(con.flush());
    }
    const std::string out = output();
    // How many of the first 500 updates are drawn is left open; only the state right before the
    // message is fixed.
    const std::string before_message =
        std::string("500  Games examined  0  Games omitted") + "  Illegal Move!!\n";
    EXPECT_NE(out.find(before_message), std::string::npos);
    const std::string last = std::string(column_10) + "1000  Games examined  1  Games omitted";
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last);
}

}  // namespace
}  // namespace konvert
