// The move text of a game: split into words, up to the result word, keeping
// the move words. The words are played elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/line_sink.h"
#include "files/buffered_file.h"
#include "pgn/game_reader.h"
#include "pgn/game_record.h"
#include "pgn/pgn_line_reader.h"

namespace konvert {

// The part of the current move-text line not yet taken, whether that line
// lost characters past the line buffer's capacity, and whether it holds "["
// (a line that does ends the move text before any of its words is taken, so
// this is known once per line).
struct move_line {
    std::string_view rest;
    bool cut         = false;
    bool has_bracket = false;
};

// The first word of the line, without removing it. Blanks, periods and commas
// at the start of the line are skipped first; when nothing is left, the next
// lines are read until one holds a word. The word ends before the first
// blank, period or comma, unless that is the line's last character: then the
// word is the whole line. Empty only when the input has ended.
std::string_view next_word(buffered_file& pgn, pgn_line_reader& lines, move_line& line);

// True when the word holds "1-0", "0-1", "1/2" or "*".
bool is_result_word(std::string_view word);

// True when the word, with every "0" read as "O", starts with one of
// "PNBRQKabcdefghO". Move numbers, marks standing alone and numeric
// annotation glyphs are not move words.
bool is_move_word(std::string_view word);

// Room for three rows of bits over a line of the line reader's capacity, one
// bit per character and 64 per entry, with two entries to spare: the move
// text marks where the words of a line start and end there. Allocated once,
// for the reader's whole run.
class word_marks {
  public:
    explicit word_marks(std::size_t line_capacity = max_line_length)
        : row_size_(line_capacity / 64 + 3),
          rows_(std::make_unique_for_overwrite<std::uint64_t[]>(3 * row_size_)) {}

    // True when the rows cover a line of `length` characters.
    bool covers(std::size_t length) const { return length / 64 + 3 <= row_size_; }
    std::uint64_t* row(std::size_t k) { return rows_.get() + k * row_size_; }

  private:
    std::size_t row_size_;
    std::unique_ptr<std::uint64_t[]> rows_;
};

// Collects the move words of the game's move text, which starts at
// `first_line` (the line the tag section ended at, in the line buffer, the
// line last read). The text ends at a result word, at a line holding "["
// (that line is carried over to the next tag section), or at the end of the
// input. A game with more words than the list holds, or whose move text
// holds a cut line, is marked omitted with its console line; the rest of its
// move text is still read. `marks` cover the reader's capacity.
void collect_move_words(buffered_file& pgn, pgn_line_reader& lines, word_marks& marks,
                        std::string_view first_line, game_record& game, move_words& words,
                        line_sink& sink);

}  // namespace konvert
