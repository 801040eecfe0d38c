// Turning long-form move texts into coordinate moves and making them.
#pragma once

#include <string_view>

#include "base/fixed_text.h"
#include "base/line_sink.h"
#include "chess/position.h"

namespace konvert {

// Rewrites `text` into coordinate move text ("Pe2e4", "Ke1g1", "Pe7e8Q") on
// `pos`; on refusal prints "  move: <count>.<TEXT> illegal!!" to `sink`, sets
// the latch and empties the text. With the latch already set it empties the
// text silently.
void san_to_coord(position& pos, move_text& text, line_sink& sink);

// Makes a coordinate move, or refuses it by setting the latch. With a log,
// the move is also stored in entry move_count mod 400 of the log.
void make_coord_move(position& pos, std::string_view text, move_log* log = nullptr);

// san_to_coord on a copy of `text`, then make_coord_move with the result.
void make_san_move(position& pos, move_text text, line_sink& sink, move_log* log = nullptr);

}  // namespace konvert
