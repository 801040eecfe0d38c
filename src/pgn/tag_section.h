// The tag section of a game: the tag pairs fill the header fields of the
// game record, and the first line after them is handed on to the move text.
#pragma once

#include <string_view>

#include "files/buffered_file.h"
#include "pgn/game_record.h"
#include "pgn/pgn_line_reader.h"

namespace konvert {

// Skips every line before the game's first tag line (a carried line is
// looked at first), reads the tag lines that follow, and computes `source`
// and `players`. Returns the line that ended the tags, trimmed, where the
// move text starts: a line of the line buffer, valid until the next line is
// read (empty when the input ended). Lines that are empty once trimmed do
// not end the tags.
std::string_view read_tag_section(buffered_file& pgn, pgn_line_reader& lines, game_record& game);

// True for the first tag line of a game: it holds "[", a double quote and
// "]", in that order of their first occurrences. `line` is trimmed.
bool is_first_tag_line(std::string_view line);

// Stores the value of one trimmed tag line in the field its name selects.
void store_tag_line(std::string_view line, game_record& game);

// `source` and `players` from the fields the tags filled.
void derive_tag_fields(game_record& game);

}  // namespace konvert
