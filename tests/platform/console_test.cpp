// The console on pipes: the column it tracks, when output reaches the file,
// lines read from the input, and failures kept for the run.
#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "platform/signals.h"

namespace konvert {
namespace {

// Runs a console over three pipes and checks the bytes that come out at the far ends. Each test
// builds its console on the write ends of out and err and on a descriptor to read from. Text
// passes from the console's buffer into the pipe, and drain takes it from there, so a test flushes
// before it compares the whole output. The read ends do not block, so draining an empty pipe
// returns instead of hanging the test.
struct pipe_pair {
    pipe_pair() {
        int fds[2];
        if (::pipe(fds) == 0) {
            read_end  = fds[0];
            write_end = fds[1];
            ::fcntl(read_end, F_SETFL, O_NONBLOCK);
        }
    }
    ~pipe_pair() {
        close_read();
        close_write();
    }
    void close_read() {
        if (read_end >= 0)
            ::close(read_end);
        // The -1 marks this end as closed. Without it the destructor would close the same number
        // again after a test's own close_read, and by then that number could belong to another
        // file.
        read_end = -1;
    }
    void close_write() {
        if (write_end >= 0)
            ::close(write_end);
        write_end = -1;
    }
    // What the pipe holds now, without waiting.
    std::string drain() const {
        std::string out;
        char block[8192];
        ssize_t n;
        // The loop ends with 0 when the pipe is empty and its write end closed, and with -1 when
        // it is empty but still open for writing.
        while ((n = ::read(read_end, block, sizeof block)) > 0)
            out.append(block, static_cast<std::size_t>(n));
        return out;
    }
    int read_end  = -1;
    int write_end = -1;
};

class console_on_pipes : public testing::Test {
  protected:
    void SetUp() override {
        install_stop_signals();  // a closed output must give EPIPE, not end the test
        // The constructor sets both ends or neither, so looking at one end of each pipe is enough.
        ASSERT_GE(out.read_end, 0);
        ASSERT_GE(in.read_end, 0);
        ASSERT_GE(err.read_end, 0);
    }
    pipe_pair out, in, err;
};

TEST_F(console_on_pipes, tracks_the_column_and_moves_to_one) {
    console con(out.write_end, in.read_end, err.write_end);
    EXPECT_EQ(con.column(), 1);
    con.write("abc");
    EXPECT_EQ(con.column(), 4);
    // Columns count from 1, so reaching column 10 shows up in the output as a carriage return and
    // nine blanks.
    con.move_to_column(10);
    EXPECT_EQ(con.column(), 10);
    con.write("1  Games examined");
    con.line_end();
    EXPECT_EQ(con.column(), 1);
    con.write("x\ny");
    EXPECT_EQ(con.column(), 2);
    ASSERT_TRUE(con.flush());
    EXPECT_EQ(out.drain(), "abc\r         1  Games examined\nx\ny");
}

// A text known to hold no line end moves the column by its length, and its
// bytes go out like any other, also across a full buffer.
TEST_F(console_on_pipes, text_within_a_line_moves_the_column_by_its_length) {
    console con(out.write_end, in.read_end, err.write_end);
    con.write("ab\ncd");
    con.write_in_line("1  Games examined");
    // The line end in the first text leaves "cd" at column 3, and the 17 characters of the second
    // bring it to 20.
    EXPECT_EQ(con.column(), 20);
    con.move_to_column(60);
    EXPECT_EQ(con.column(), 60);
    const std::string long_text(5000, 'y');
    con.write_in_line(long_text);
    EXPECT_EQ(con.column(), 5060);
    ASSERT_TRUE(con.flush());
    EXPECT_EQ(out.drain(), "ab\ncd1  Games examined\r" + std::string(59, ' ') + long_text);
}

TEST_F(console_on_pipes, output_reaches_the_file_only_when_flushed_or_full) {
    console con(out.write_end, in.read_end, err.write_end);
    for (int i = 0; i < 40; ++i)
        con.write("\r         12  Games examined  0  Games omitted");
    EXPECT_EQ(out.drain(), "") << "a small write went out at once";
    ASSERT_TRUE(con.flush());
    // Each text is 46 bytes, its carriage return included. All 1840 bytes must fit in the
    // console's buffer, or the check before the flush would find some of them.
    EXPECT_EQ(out.drain().size(), 40u * 46u);

    // Nobody reads while the console writes, so a text here has to be larger than the console's
    // buffer but small enough for the pipe to hold; otherwise the write would block for ever.
    const std::string big(10000, 'x');
    con.write(big);
    const std::size_t early = out.drain().size();
    EXPECT_GT(early, 0u);
    EXPECT_LT(early, big.size());
    ASSERT_TRUE(con.flush());
    EXPECT_EQ(early + out.drain().size(), big.size());
}

TEST_F(console_on_pipes, a_closed_output_fails_once_and_stays_failed) {
    console con(out.write_end, in.read_end, err.write_end);
    // This is the only read end of the pipe, so the next write to it gets EPIPE. The failure shows
    // at the flush, where the held text goes out.
    out.close_read();
    con.write("banner");
    EXPECT_FALSE(con.flush());
    EXPECT_TRUE(con.failed());
    EXPECT_EQ(con.error(), EPIPE);
    EXPECT_EQ(con.failed_stream(), "standard output");
    con.write("more");
    EXPECT_FALSE(con.flush());
    EXPECT_EQ(con.error(), EPIPE);
}

TEST_F(console_on_pipes, reads_lines_with_either_line_end) {
    struct input_case {
        const char* name;
        std::string input;
        std::vector<std::string> lines;
    };
    const input_case cases[] = {
        {"two_answers", "games.pgn\nnew\n", {"games.pgn", "new"}},
        {"cr_lf", "games.pgn\r\n\r\n", {"games.pgn", ""}},
        {"blanks_are_kept", "  a b  \n", {"  a b  "}},
        {"last_line_without_line_end", "last", {"last", ""}},
        {"empty_input", "", {"", ""}},
        {"long_name_is_held_whole", std::string(300, 'n') + "\n", {std::string(300, 'n')}},
    };
    for (const input_case& c : cases) {
        SCOPED_TRACE(c.name);
        pipe_pair input;
        ASSERT_EQ(::write(input.write_end, c.input.data(), c.input.size()),
                  static_cast<ssize_t>(c.input.size()));
        // With the write end closed, a read past the last byte meets the end of the input; left
        // open, it would wait for ever in the blocking mode set next.
        input.close_write();
        ::fcntl(input.read_end, F_SETFL, 0);
        console con(out.write_end, input.read_end, err.write_end);
        for (const std::string& expected : c.lines) {
            // The prompt moves the column to 10, so column 1 after the answer shows that read_line
            // ended the line.
            con.write("prompt:  ");
            // The old text must be replaced even by an empty line or at the end of the input,
            // where read_line still gives read_status::line.
            std::string line = "stale";
            EXPECT_EQ(con.read_line(line), read_status::line);
            EXPECT_EQ(line, expected);
            // No terminal echoes the answer: the console ends the line.
            EXPECT_EQ(con.column(), 1);
        }
        ASSERT_TRUE(con.flush());
        out.drain();
    }
}

TEST_F(console_on_pipes, a_failed_read_is_kept_as_a_failure_of_the_input) {
    // A directory can be opened for reading, but read on it fails with EISDIR, which gives a
    // dependable read error.
    const int dir_fd = ::open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir_fd, 0);
    console con(out.write_end, dir_fd, err.write_end);
    std::string line;
    EXPECT_EQ(con.read_line(line), read_status::failed);
    EXPECT_TRUE(con.failed());
    EXPECT_EQ(con.error(), EISDIR);
    EXPECT_EQ(con.failed_stream(), "standard input");
    ::close(dir_fd);
}

TEST_F(console_on_pipes, failure_lines_go_to_standard_error_after_the_output) {
    console con(out.write_end, in.read_end, err.write_end);
    con.write("IO-error while opening games.pgn\n");
    // Nothing here calls flush: failure_line has to bring out the held output itself. It also adds
    // the "konvert: " in front and the line end.
    con.failure_line("GAMES.G30: No space left on device");
    EXPECT_EQ(out.drain(), "IO-error while opening games.pgn\n");
    EXPECT_EQ(err.drain(), "konvert: GAMES.G30: No space left on device\n");
}

}  // namespace
}  // namespace konvert
