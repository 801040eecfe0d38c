// The move text of a game: split into words, up to the result word, keeping
// the move words. The words are played elsewhere.
#pragma once

#include <cstddef>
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
std::string_view next_word(buffered_file& pgn, pgn_line_state& lines, move_line& line);

// True when the word holds "1-0", "0-1", "1/2" or "*".
bool is_result_word(std::string_view word);

// True when the word, with every "0" read as "O", starts with one of
// "PNBRQKabcdefghO". Move numbers, marks standing alone and numeric
// annotation glyphs are not move words.
bool is_move_word(std::string_view word);

// Collects the move words of the game's move text, which starts at the
// pending line (a line of the line buffer, as the tag section leaves it). The text ends at a result
// word, at a line holding "[" (that line is carried over to the next tag section), or at the end of
// the input. A game with more words than the list holds, or whose move text holds a cut line, is
// marked omitted with its console line; the rest of its move text is still read.
void collect_move_words(buffered_file& pgn, pgn_line_state& lines, game_record& game,
                        move_words& words, line_sink& sink);

}  // namespace konvert
