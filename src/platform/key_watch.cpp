// The key test on a POSIX terminal.
#include "platform/key_watch.h"

#include <poll.h>
#include <unistd.h>

namespace konvert {

key_watch::key_watch(int fd) : fd_(fd) {
    if (::isatty(fd_) == 0 || ::tcgetattr(fd_, &saved_) != 0)
        return;
    termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN]  = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW, not TCSAFLUSH: a key typed before the loop must stay waiting.
    active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
}

key_watch::~key_watch() {
    if (active_)
        ::tcsetattr(fd_, TCSANOW, &saved_);  // keeps the waiting input
}

bool key_watch::key_noticed() {
    if (!active_ || noticed_)
        return noticed_;
    const auto now = std::chrono::steady_clock::now();
    if (asked_ && now - last_asked_ < std::chrono::milliseconds(1))
        return false;
    asked_      = true;
    last_asked_ = now;
    noticed_    = key_pending();
    return noticed_;
}

bool key_watch::key_pending() const {
    if (!active_)
        return false;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace konvert
