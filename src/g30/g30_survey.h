// Surveying a whole database for what a run that was stopped in the middle
// of writing can leave at its end (a torn last index entry, entries past
// the end of the games file, games bytes after the last entry, a tail of
// zero bytes in either file), told apart from damage elsewhere, which no
// cut at the end mends.
#pragma once

#include <cstdint>

#include "base/byte_source.h"
#include "g30/g30_decoder.h"

namespace konvert {

enum class g30_damage : std::uint8_t {
    none,
    first_entry,  // the index's first entry is not 0
    entry_order,  // an entry does not rise above the one before it
    too_long,     // a game longer than any record can be
    undecodable,  // a game that does not decode, before the end of the files
};

struct g30_survey {
    std::int64_t index_size = 0;
    std::int64_t games_size = 0;
    // The games the database holds whole, from the first on: their entries
    // rise and lie within the games file (and, when every game is decoded,
    // each of them decodes). `games_end` is where the last of them ends.
    std::int64_t games      = 0;
    std::int64_t games_end  = 0;
    std::int64_t last_start = 0;  // where the last of them starts
    // The whole entries behind them: past the games file, a tail of zero
    // entries, or games that reach into a tail of zero bytes of the games
    // file: those that do not decode, and those that end in 4 zero bytes or
    // more (more than a record ends with).
    std::int64_t entries_dropped = 0;
    bool torn_entry              = false;  // the index ends inside an entry
    bool no_first_entry          = false;  // not even the first entry is whole
    // Damage that is not a torn end: where it lies.
    g30_damage damage   = g30_damage::none;
    std::int64_t game   = 0;  // the game, counted from 1 (0: the first entry)
    std::int64_t offset = 0;  // the byte of the index (order, first entry) or of the games file
    std::int64_t value  = 0;  // the entry found, or the game's length
    std::int64_t limit  = 0;  // the entry before it
    g30_status status   = g30_status::ok;  // for undecodable
    std::int64_t moves  = 0;               // half-moves of the games decoded

    // The end is torn: a cut back to `games` games mends it.
    bool needs_repair() const {
        return damage == g30_damage::none
               && (torn_entry || no_first_entry || entries_dropped != 0 || games_end != games_size);
    }
    bool sound() const { return damage == g30_damage::none && !needs_repair(); }
};

// Reads the index (`index_size` bytes) through `index` and, with
// `decode_games`, the games file (`games_size` bytes) through `games`,
// decoding every game. Without it the games file is not read: each game's
// record is only measured against the file's length. Returns 0, or the error
// number of a read that failed.
[[nodiscard]] int survey_g30_database(byte_source& index, std::int64_t index_size,
                                      byte_source& games, std::int64_t games_size,
                                      bool decode_games, g30_survey& out);

}  // namespace konvert
