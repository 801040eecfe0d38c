// The real binary on a pseudo-terminal: a key press waiting before the loop
// stops it before the first game and stays unread; the terminal is put back
// as it was, also after a stop signal; the progress line is drawn on it.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <string>

#include "e2e_fixture.h"

namespace konvert::test {
namespace {

bool same_mode(const termios& a, const termios& b) {
    return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_cc[VMIN] == b.c_cc[VMIN]
           && a.c_cc[VTIME] == b.c_cc[VTIME];
}

class on_a_terminal : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        if (!pty.ok())
            GTEST_SKIP() << "no pseudo-terminal can be opened here";
        ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
    }
    temp_dir dir;
    pseudo_terminal pty;
    termios before{};
};

TEST_F(on_a_terminal, a_waiting_key_stops_the_run_before_the_first_game) {
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn_game("A", "B", legal_moves)));
    ASSERT_TRUE(pty.type_and_wait("k"));  // typed before the program starts

    run_request request;
    request.args       = {"games.pgn"};
    request.cwd        = dir.path();
    request.stdin_fd   = pty.slave;
    const run_output r = run_binary(request);

    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, start_up_lines() + "\n") << "no game read, no progress line";
    EXPECT_EQ(hex_bytes(read_file(dir / "GAMES.I30")), "00 00 00 00");
    EXPECT_EQ(read_file(dir / "GAMES.G30"), "");
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
    EXPECT_TRUE(same_mode(before, after));
    EXPECT_EQ(pty.waiting_input(), "k") << "the key must stay for the shell";
}

TEST_F(on_a_terminal, without_a_key_every_game_is_read_and_the_terminal_put_back) {
    ASSERT_TRUE(write_file(dir / "games.pgn",
                           pgn_game("A", "B", legal_moves) + pgn_game("C", "D", legal_moves)));
    run_request request;
    request.args       = {"games.pgn"};
    request.cwd        = dir.path();
    request.stdin_fd   = pty.slave;
    const run_output r = run_binary(request);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(consistent_games(dir / "GAMES.I30", dir / "GAMES.G30"), 2);
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
    EXPECT_TRUE(same_mode(before, after));
    EXPECT_EQ(pty.waiting_input(), "");
}

TEST_F(on_a_terminal, a_stop_signal_puts_the_terminal_back) {
    std::string pgn;
    for (int i = 0; i < 20000; ++i)
        pgn += pgn_game("A", "B", legal_moves);
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn));
    run_request request;
    request.args      = {"games.pgn"};
    request.cwd       = dir.path();
    request.stdin_fd  = pty.slave;
    request.on_output = [](pid_t pid, const std::string& out) {
        if (out.find("Games examined") == std::string::npos)
            return false;
        ::kill(pid, SIGTERM);
        return true;
    };
    const run_output r = run_binary(request);
    EXPECT_EQ(r.exit_code, 143) << r.err;
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
    EXPECT_TRUE(same_mode(before, after));
    consistent_games(dir / "GAMES.I30", dir / "GAMES.G30");
}

TEST_F(on_a_terminal, the_progress_line_ends_in_the_final_state) {
    std::string pgn;
    for (int i = 0; i < 3000; ++i)
        pgn += pgn_game("A", "B", i == 10 ? illegal_moves : legal_moves);
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn));
    run_request request;
    request.args       = {"games.pgn"};
    request.cwd        = dir.path();
    request.stdin_fd   = pty.slave;
    request.stdout_fd  = pty.slave;
    const run_output r = run_binary(request);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string screen;
    char block[65536];
    ssize_t n;
    while (::poll(std::array<pollfd, 1>{pollfd{pty.master, POLLIN, 0}}.data(), 1, 200) == 1
           && (n = ::read(pty.master, block, sizeof block)) > 0)
        screen.append(block, static_cast<std::size_t>(n));
    // The terminal turns each line end into CR LF.
    EXPECT_NE(screen.find("SYNTAX: KONVERT source-file target-file\r\n"), std::string::npos);
    // One line end after it, so that the shell's prompt starts a line.
    const std::string last = progress(3000, 1) + "\r\n";
    ASSERT_GE(screen.size(), last.size());
    EXPECT_EQ(screen.substr(screen.size() - last.size()), last);
    // The message lands behind the progress line as it stood before it.
    EXPECT_NE(screen.find(progress(10, 0) + "  "), std::string::npos) << screen;
}

}  // namespace
}  // namespace konvert::test
