// The stop-signal handlers.
#include "platform/signals.h"

#include <signal.h>
#include <string.h>

#include <csignal>

namespace konvert {

namespace {

volatile std::sig_atomic_t first_stop_signal = 0;

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void note_stop_signal(int signal_number) {
    if (first_stop_signal == 0)
        first_stop_signal = signal_number;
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
    return first_stop_signal;
}

const char* signal_text(int signal_number) {
    const char* text = ::strsignal(signal_number);
    return text != nullptr ? text : "unknown signal";
}

}  // namespace konvert
