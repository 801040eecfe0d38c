// Stop signals: SIGINT, SIGTERM, SIGHUP and SIGQUIT stop the run at the next
// game boundary, like a key press. The handler only records the signal; the
// run closes its files and ends with 128 + the signal's number.
#pragma once

#include <signal.h>

namespace konvert {

// Installs the stop handlers (without SA_RESTART, so that a blocked console
// read returns) and ignores SIGPIPE, so that a closed output is reported as
// the error EPIPE instead of ending the program.
void install_stop_signals();

// The stop signals as a set, for threads that must leave them to the main
// thread.
sigset_t stop_signal_set();

// The first stop signal received since the start, 0 for none.
int stop_signal();

// The system's name for a signal ("Interrupt", "Terminated").
const char* signal_text(int signal_number);

}  // namespace konvert
