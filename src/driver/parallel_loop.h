// The game loop on worker threads. Reading the games' text stays one stage
// (its state crosses game boundaries), playing and encoding a game go to the
// workers, and the writing stage stores the games, their log lines and their
// console lines in input order, making the stop tests before each game as
// the one-thread loop does. The files and the console text are those of the
// one-thread loop byte for byte; games read ahead beyond a stop are dropped
// unseen.
#pragma once

#include "driver/run_state.h"

namespace konvert {

// Runs the loop with `workers` worker threads (at least 2) beside a reading
// thread; the calling thread writes. Where the threads or the slots cannot
// be had, the one-thread loop runs instead.
void run_parallel_loop(run_state& run, int workers);

// The number of game slots for `workers` worker threads: enough that a long
// game holds up no worker, and at most 1024 (some 21 MB).
int ring_size(int workers);

}  // namespace konvert
