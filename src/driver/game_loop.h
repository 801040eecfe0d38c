// The game loop: games read, settled and stored one after another until a
// stop, with the progress line after each game. On one thread, or on worker
// threads with the same output byte for byte.
#pragma once

#include <cstdint>
#include <string_view>

#include "driver/game_flow.h"
#include "driver/run_state.h"
#include "pgn/pgn_line_reader.h"
#include "platform/key_watch.h"

namespace konvert {

// The reasons to stop before the next game, in the order they are tested:
// a failed transfer, a failed console or log, a stop signal, the end of the
// input (`input_has_ended`: as the last game read left it), a key press.
bool stop_before_game(run_state& run, key_watch& keys, bool input_has_ended);

// The writer's step for a game read and settled on another thread: its
// console lines in order, then the game stored and the progress line drawn.
// A game whose reading failed (`read_error`, an errno) is not stored: the
// failure is recorded and false says that the run stops there.
bool write_settled_game(run_state& run, std::string_view captured_lines, int read_error,
                        const settled_game& game, game_outcome outcome);

// The loop on the calling thread.
void run_game_loop(run_state& run);

// Hands the run's line reader what a reading left open at the end of its
// text, the games it names counted on by `games_before` (the games read
// before that reading began).
void take_over_open_text(run_state& run, open_text open, std::int64_t games_before);

// After the last game: the final progress line, and once the input has been
// read to its end (and nothing failed), the line about a comment or
// variation left open.
void finish_game_loop(run_state& run, bool input_has_ended);

}  // namespace konvert
