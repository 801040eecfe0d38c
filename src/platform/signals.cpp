// The stop-signal handlers.
#include "platform/signals.h"

#include <signal.h>
#include <string.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace konvert {

namespace {

// Set by the handler on the main thread and read by the reading threads too:
// an atomic (lock-free, so the handler may touch it), not a volatile, which
// orders nothing between threads.
std::atomic<int> first_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void note_stop_signal(int signal_number) {
    // The interrupted call may still look at errno.
    const int saved_errno = errno;
    int none              = 0;
    first_stop_signal.compare_exchange_strong(none, signal_number, std::memory_order_relaxed);
    errno = saved_errno;
}

}  // namespace

void install_stop_signals() {
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a console read returns EINTR
    for (const int signal_number : stop_signals)
        sigaction(signal_number, &action, nullptr);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

sigset_t stop_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : stop_signals)
        sigaddset(&set, signal_number);
    return set;
}

int stop_signal() {
    return first_stop_signal.load(std::memory_order_relaxed);
}

const char* signal_text(int signal_number) {
    const char* text = ::strsignal(signal_number);
    return text != nullptr ? text : "unknown signal";
}

}  // namespace konvert
