// The game loop on worker threads: the input split into parts that the
// workers read at the same time, each from a fresh reader (split_loop.h),
// and the writing stage that stores the games, their log lines and their
// console lines in input order, making the stop tests before each game as
// the one-thread loop does. The files and the console text are those of the
// one-thread loop byte for byte; games read ahead beyond a stop are dropped
// unseen.
#pragma once

#include "driver/run_state.h"

namespace konvert {

// Runs the loop with `workers` worker threads (at least 2); the calling
// thread writes. A regular file is read in parts at given places; any other
// input (standard input, a decompressed stream) once, as it comes, in blocks
// shared by the workers. Where the threads cannot be had, the one-thread
// loop runs instead.
void run_parallel_loop(run_state& run, int workers);

}  // namespace konvert
