// Reading one game of PGN: the tag section and the move words (one sequential
// stage whose state crosses game boundaries), then resolving and playing the
// words on a board of the game's own (independent per game).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/fixed_text.h"
#include "base/line_sink.h"
#include "files/buffered_file.h"
#include "pgn/game_record.h"
#include "pgn/move_observer.h"
#include "pgn/move_player.h"

namespace konvert {

class pgn_line_reader;  // the line reader's buffer and comment state
class word_marks;       // the rows the move text marks its words in

// The reading state that outlives each game: comment recognition, the open
// brace comment and variation depth, the carried line, the line buffers.
class pgn_reader {
  public:
    pgn_reader();
    // A reader whose line buffer holds `line_capacity` characters.
    explicit pgn_reader(std::size_t line_capacity);
    ~pgn_reader();
    pgn_reader(const pgn_reader&)            = delete;
    pgn_reader& operator=(const pgn_reader&) = delete;

    // Back to the state before the first game of a file.
    void restart();

    pgn_line_reader& lines() { return *lines_; }
    const pgn_line_reader& lines() const { return *lines_; }
    word_marks& marks() { return *marks_; }

  private:
    std::unique_ptr<pgn_line_reader> lines_;
    std::unique_ptr<word_marks> marks_;
};

// Clears `game`, reads the tag section into its header fields and collects
// the move words of its move text. A game that cannot be read whole (more
// words than the list holds, a cut line) is marked omitted with its reason,
// and its console line goes to `sink`.
void read_game_text(buffered_file& pgn, pgn_reader& reader, game_record& game, move_words& words,
                    line_sink& sink);

// Reads one game: read_game_text, then play_move_words unless the reading
// already omitted the game.
void read_pgn_game(buffered_file& pgn, pgn_reader& reader, game_record& game, move_words& words,
                   line_sink& sink, move_observer* observer);

// True once the line reader has found no further line: the end of the input
// as the game loop sees it. A last line without a line break is still
// delivered as a line; the end is signalled by the call after it.
bool input_ended(const pgn_reader& reader);

// Called once the input has ended: when a brace comment or a variation is
// still open, one console line says so and names the number of the game in
// which it opened.
void report_open_comment(pgn_reader& reader, line_sink& sink);

}  // namespace konvert
