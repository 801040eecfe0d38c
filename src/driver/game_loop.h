// The game loop: games read, settled and stored one after another until a
// stop, with the progress line after each game. On one thread, or on worker
// threads with the same output byte for byte.
#pragma once

#include "driver/run_state.h"
#include "platform/key_watch.h"

namespace konvert {

// The reasons to stop before the next game, in the order they are tested:
// a failed transfer, a failed console or log, a stop signal, the end of the
// input (`input_has_ended`: as the last game read left it), a key press.
bool stop_before_game(run_state& run, key_watch& keys, bool input_has_ended);

// The loop on the calling thread.
void run_game_loop(run_state& run);

// After the last game: the final progress line, and once the input has been
// read to its end (and nothing failed), the line about a comment or
// variation left open.
void finish_game_loop(run_state& run, bool input_has_ended);

}  // namespace konvert
