// Places where a game of a PGN file most likely starts, found without reading
// the text before them: the parallel run reads the parts of a file between
// such places at the same time, each part from a fresh reader, and checks
// afterwards that the reading of the part before really arrived there between
// two games.
#pragma once

#include <cstdint>

#include "files/file_window.h"

namespace konvert {

inline constexpr std::int64_t no_game_boundary = INT64_MAX;

// How far back the line before a candidate is looked for.
inline constexpr int boundary_look_back = 4096;

// The start of the first line at or after `from` and before `limit` that
// looks like the first tag line of a game behind the move text of another:
// its first character is "[", a double quote follows later in the line and the
// first "]" follows that quote, and the last line before it that holds more
// than blanks (within boundary_look_back bytes) does not start with "[".
// Whether a line qualifies depends only on the text around it, never on
// `from`. A line that starts before `limit` is looked at to its end.
// no_game_boundary when there is none (or a read fails). Positions are those
// of `window`, which this reads through and nothing else: the reading of the
// text elsewhere, and its records of transfers, stay as they are.
std::int64_t find_game_boundary(file_window& window, std::int64_t from, std::int64_t limit);

}  // namespace konvert
