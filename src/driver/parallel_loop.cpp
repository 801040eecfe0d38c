// The parallel game loop: the split of the input, and its one-thread form
// where no split can be made.
#include "driver/parallel_loop.h"

#include "driver/game_loop.h"
#include "driver/split_loop.h"

namespace konvert {

void run_parallel_loop(run_state& run, int workers) {
    if (input_split split; plan_split(run.pgn_file, workers, split)) {
        run_split_loop(run, workers, split);
        return;
    }
    // Read as a stream from where the reader stands; a reader that has read
    // already (which no caller leaves) goes on on one thread.
    if (run.pgn_file.last_pos == -1)
        run_split_loop(run, workers, stream_split(run.pgn_file));
    else
        run_game_loop(run);
}

}  // namespace konvert
