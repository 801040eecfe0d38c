// The header criteria of a g30dump query: texts matched as a case-blind
// pattern anywhere in a name or the event, ranges of numbers, a result and a
// title. They look at a record's header fields alone, so a game they refuse
// is never replayed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "g30/g30_decoder.h"

namespace konvert {

// A pattern found anywhere in a text, letters of either case alike; `*`
// stands for any run of characters, `?` for any one character.
struct text_pattern {
    bool given = false;
    std::string pattern;  // in lower case
};

// Stored values from `first` to `last`, both included.
struct number_range {
    bool given = false;
    int first  = 0;
    int last   = 0;
};

struct game_filter {
    text_pattern player;  // White or Black
    text_pattern white;
    text_pattern black;
    text_pattern event;  // the source text
    number_range year;
    number_range elo;             // both ratings
    number_range plies;           // the stored half-move count
    std::uint8_t result = 0;      // the result code; 0: any
    std::uint8_t title  = 0;      // the title code of White or Black; 0: any
    bool any            = false;  // some criterion is given
};

// Parses one header option ("--player", "--year", ...) with its value into
// `filter`. False when `option` is none of them; else true, with `error`
// set when the value is wrong ("--year takes a range of years A-B: 2001-1999
// runs backwards").
bool parse_filter_option(game_filter& filter, std::string_view option, std::string_view value,
                         std::string& error);

// Whether `option` is one that parse_filter_option takes.
bool is_filter_option(std::string_view option);

// Whether the header fields of `game` (as decode_g30_header leaves them)
// meet every criterion. An absent field meets no criterion on it.
bool passes_filter(const game_filter& filter, const g30_game& game);

// The case-blind pattern match on its own, for tests.
bool pattern_found(std::string_view lower_pattern, std::string_view text);

}  // namespace konvert
