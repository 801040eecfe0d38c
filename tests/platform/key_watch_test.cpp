// The key test in a real pseudo-terminal: a waiting key is seen without being
// read, the terminal is put back as it was, and a pipe never has a key.
#include "platform/key_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace konvert {
namespace {

struct pty_pair {
    pty_pair() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    }
    ~pty_pair() {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
    int master = -1;
    int slave  = -1;
};

// Input written to the master reaches the slave through the kernel's queue a
// moment later; wait for it (bounded) instead of guessing a delay.
bool wait_for(const key_watch& keys) {
    for (int i = 0; i < 200; ++i) {
        if (keys.key_pending())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(key_watch, sees_a_waiting_key_without_reading_it) {
    pty_pair pty;
    ASSERT_GE(pty.slave, 0) << "no pseudo-terminal";
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
    {
        const key_watch keys(pty.slave);
        ASSERT_TRUE(keys.active());
        EXPECT_FALSE(keys.key_pending());
        termios during{};
        ASSERT_EQ(::tcgetattr(pty.slave, &during), 0);
        EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);

        ASSERT_EQ(::write(pty.master, "k", 1), 1);
        ASSERT_TRUE(wait_for(keys));
        EXPECT_TRUE(keys.key_pending()) << "asking must not consume the key";
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);

    // The key is still there for whatever reads the terminal next.
    termios raw = after;
    raw.c_lflag &= static_cast<tcflag_t>(~ICANON);
    ASSERT_EQ(::tcsetattr(pty.slave, TCSANOW, &raw), 0);
    pollfd p{pty.slave, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    char c = 0;
    EXPECT_EQ(::read(pty.slave, &c, 1), 1);
    EXPECT_EQ(c, 'k');
}

// The loop's look between games: a key waiting at the start is seen at the
// first look, one typed later within a few milliseconds of looks, and it
// stays waiting for the shell.
TEST(key_watch, the_loop_notices_a_key_at_once_or_soon_without_reading_it) {
    for (const bool typed_before : {true, false}) {
        SCOPED_TRACE(typed_before ? "typed before the first look" : "typed during the looks");
        pty_pair pty;
        ASSERT_GE(pty.slave, 0) << "no pseudo-terminal";
        key_watch keys(pty.slave);
        ASSERT_TRUE(keys.active());
        if (typed_before) {
            ASSERT_EQ(::write(pty.master, "k", 1), 1);
            ASSERT_TRUE(wait_for(keys));
            EXPECT_TRUE(keys.key_noticed());
        } else {
            EXPECT_FALSE(keys.key_noticed());
            ASSERT_EQ(::write(pty.master, "k", 1), 1);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            bool noticed     = false;
            while (!noticed && std::chrono::steady_clock::now() < until)
                noticed = keys.key_noticed();
            EXPECT_TRUE(noticed);
        }
        EXPECT_TRUE(keys.key_noticed()) << "a key once seen stays seen";
        EXPECT_TRUE(keys.key_pending()) << "looking must not consume the key";
    }
}

TEST(key_watch, input_that_is_not_a_terminal_never_has_a_key) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "k", 1), 1);
    {
        const key_watch keys(fds[0]);
        EXPECT_FALSE(keys.active());
        EXPECT_FALSE(keys.key_pending());
    }
    char c = 0;
    EXPECT_EQ(::read(fds[0], &c, 1), 1);
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace konvert
