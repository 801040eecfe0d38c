// What is told about an omitted game beyond the log line: its reason, the
// failing word, where it stands in the input and the position before the
// failing move. Worked out from the game record and its words once the game
// is settled, and only when the run reports omitted games.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "base/fixed_text.h"
#include "pgn/game_reader.h"
#include "pgn/game_record.h"

namespace konvert {

// The reason's name in reports: illegal-move, setup-position, variant,
// too-long, line-too-long, unencodable, duplicate.
std::string_view reason_name(omit_reason reason);

struct omission {
    omit_reason reason = omit_reason::none;
    // Byte offsets from the input's start: the game's text, from its first
    // tag line to behind its move text; and the number of the line the
    // reason was found on (the failing word's, or the first tag line's),
    // counted from the reader's first line.
    std::int64_t text_start = -1;
    std::int64_t text_end   = -1;
    std::int64_t line       = -1;
    // The failing move: its word, and the half-moves played before it
    // (-1 when no move failed, as for a set-up position or a cut line).
    fixed_text<8> word;
    bool has_word    = false;
    std::int32_t ply = -1;
    fixed_text<96> fen;  // the position before the failing move; empty when none
    fixed_text<25> white;
    fixed_text<25> black;
};
static_assert(std::is_trivially_copyable_v<omission>);

// The omission of a settled, omitted game.
omission describe_omission(const game_record& game, const move_words& words);

}  // namespace konvert
