// What happens to one game: its moves played and coded as they are played,
// then two steps that need nothing but the game: settling it (classify, and
// encode a game to be written), and storing the outcome in the database or
// the log, in input order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "base/line_sink.h"
#include "driver/omission.h"
#include "driver/omitted_log.h"
#include "files/buffered_file.h"
#include "g30/record_key.h"
#include "pgn/game_reader.h"
#include "pgn/game_record.h"
#include "platform/os_file.h"
#include "platform/os_thread.h"

namespace konvert {

enum class game_outcome {
    ignored,  // the empty rest behind the last game: not counted, not logged
    written,  // encoded in game_bytes, for the index and games files
    omitted,  // for the log
};

// The game's moves played with the G30 encoder bound to them: each move is
// coded for the game's record as it is played (play_move_words, and
// read_pgn_game for a whole game).
void play_game(game_record& game, const move_words& words, line_sink& sink);
void read_game(buffered_file& pgn, pgn_reader& reader, game_record& game, move_words& words,
               line_sink& sink);

// Classifies the game as read (`input_has_ended`: the input was used up while
// reading it) and encodes a game to be written. A game omitted for a limit of
// the reading or the record (too many words or moves, a cut line) is always
// logged, and so is a game omitted for its set-up position or variant;
// another game that the input ended with no moves is ignored. A game
// whose moves cannot be coded becomes omitted, reason unencodable, and
// nothing of it is kept.
game_outcome settle_game(game_record& game, bool input_has_ended, line_sink& sink);

struct database_files;

// Starts the next volume when the games file of one is full: closes the
// files of `db` and opens those of the next volume in their place. False when
// that failed (the failure is recorded).
class volume_switch {
  public:
    virtual bool start_next_volume(database_files& db) = 0;

  protected:
    ~volume_switch() = default;
};

// The files of a database that a new one replaced, closed on a thread of
// their own: closing the last hold on a large replaced file frees its cached
// pages, which takes milliseconds the run need not wait for.
struct retired_files {
    os_file index;
    os_file games;
    os_thread closer;  // joined before the files are given up
};

struct database_files {
    buffered_file index_file;
    buffered_file games_file;
    std::int64_t games_size    = 0;  // the end of the last game written
    std::int64_t games_written = 0;
    // When set, a game it has seen before is omitted instead of written.
    std::unique_ptr<record_copies> unique;
    // The largest games file of a volume: offsets are signed 32-bit numbers.
    std::int64_t volume_limit = 0x7FFFFFFF;
    volume_switch* volumes    = nullptr;  // none: a full games file stops the run
    std::unique_ptr<retired_files> retired;
};

struct game_counts {
    std::int64_t examined = 0;  // written or omitted
    std::int64_t omitted  = 0;
};

// A written game adds its bytes to the games file, then its end offset to
// the index; when the games file has just written out a block, the index
// writes out its pending entries too, and the games go out before an index
// that fills first: no entry reaches the disk before its game. An omitted
// game adds its line to the log, and so does a copy of a game written before
// when `unique` is set. A game that would take the games file past
// the volume limit goes to the next volume; without volumes it is not
// written, and the failure (EFBIG) stops the run.
// Returns the outcome as stored: omitted for such a copy.
game_outcome store_game(const game_record& game, game_outcome outcome, database_files& db,
                        omitted_log& log, game_counts& counts);

// What storing needs of a settled game: its record bytes and its players.
struct settled_game {
    const std::uint8_t* bytes = nullptr;
    std::int32_t byte_count   = 0;
    std::string_view players;
    // For an omitted game of a run that reports them, and for every written
    // game of such a run with `unique` set (it may turn out a copy): what is
    // told of it.
    const omission* why = nullptr;
    // With `why`, when the rejects are written: the game's original text,
    // if it was kept.
    std::optional<std::string_view> text = {};
};

// store_game for a game kept in this form.
game_outcome store_settled(const settled_game& game, game_outcome outcome, database_files& db,
                           omitted_log& log, game_counts& counts);

}  // namespace konvert
