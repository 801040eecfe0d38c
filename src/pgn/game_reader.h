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

namespace konvert {

using move_word = fixed_text<8>;  // a longer word keeps its first 8 characters

// The move words of one game, in the order of the move text, and the lines
// they stand on: entry i of `lines` says that the words from `first_word` on
// (up to the next entry's) stand on the line that starts at `offset` bytes
// from the input's start. Only lines that gave a word have an entry.
struct word_line {
    // In one word: files of up to 128 TiB, word numbers up to 501.
    std::int64_t first_word : 16;
    std::int64_t offset : 48;
};
static_assert(sizeof(word_line) == 8);
struct move_words {
    int count = 0;
    std::array<move_word, max_move_words + 1> words;  // entries 1..count
    int line_count = 0;
    std::array<word_line, max_move_words> lines;  // entries 0..line_count-1
};

// The offset of the line on which word n stands; -1 for a word not kept.
std::int64_t word_line_offset(const move_words& words, int n);

struct pgn_line_state;  // the line reader's buffers and comment state

// The reading state that outlives each game: comment recognition, the open
// brace comment and variation depth, the pending line, the line buffers.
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

    pgn_line_state& lines() { return *lines_; }
    const pgn_line_state& lines() const { return *lines_; }

  private:
    std::unique_ptr<pgn_line_state> lines_;
};

// Clears `game`, reads the tag section into its header fields and collects
// the move words of its move text. A game that cannot be read whole (more
// words than the list holds, a cut line) is marked omitted with its reason,
// and its console line goes to `sink`.
void read_game_text(buffered_file& pgn, pgn_reader& reader, game_record& game, move_words& words,
                    line_sink& sink);

// Resolves and plays the words on a fresh board: fills `moves`, sets
// `half_moves`, and marks the game omitted at the first move that cannot be
// resolved or played (its console line goes to `sink`).
void play_move_words(game_record& game, const move_words& words, line_sink& sink);

// Reads one game: read_game_text, then play_move_words unless the reading
// already omitted the game.
void read_pgn_game(buffered_file& pgn, pgn_reader& reader, game_record& game, move_words& words,
                   line_sink& sink);

// True once the line reader has found no further line: the end of the input
// as the game loop sees it. A last line without a line break is still
// delivered as a line; the end is signalled by the call after it.
bool input_ended(const pgn_reader& reader);

// Called once the input has ended: when a brace comment or a variation is
// still open, one console line says so and names the number of the game in
// which it opened.
void report_open_comment(pgn_reader& reader, line_sink& sink);

}  // namespace konvert
