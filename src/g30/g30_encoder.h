// Encoding one accepted game as a G30 game record in `game_bytes`.
#pragma once

#include "base/line_sink.h"
#include "pgn/game_record.h"

namespace konvert {

// Writes the four header bytes, the header fields, the fill bits and the move
// codes; sets `bit_count`, `game_bytes` and `byte_count`. Returns false when a
// stored move cannot be coded ("Error in write_g30_move" or "Error in
// write_g30_move!!!" went to `sink`); the record must then not be written.
[[nodiscard]] bool write_g30_game(game_record& game, line_sink& sink);

// Appends one move code per half-move, replaying the stored moves on a fresh
// board. Returns false at the first move that cannot be coded.
[[nodiscard]] bool write_g30_moves(game_record& game, line_sink& sink);

}  // namespace konvert
