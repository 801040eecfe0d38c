// Playing the move words of one game on a board of its own.
#pragma once

#include <array>
#include <cstdint>

#include "base/fixed_text.h"
#include "base/line_sink.h"
#include "pgn/game_record.h"
#include "pgn/move_observer.h"

namespace konvert {

using move_word = fixed_text<8>;  // a longer word keeps its first 8 characters

// The move words of one game, in the order of the move text, and the lines
// they stand on: entry i of `lines` says that the words from `first_word` on
// (up to the next entry's) stand on line `line` of the input (counted as the
// line reader counts them). Only lines that gave a word have an entry.
struct word_line {
    // In one word: line numbers up to 2^47, word numbers up to 501.
    std::int64_t first_word : 16;
    std::int64_t line : 48;
};
static_assert(sizeof(word_line) == 8);
struct move_words {
    int count = 0;
    std::array<move_word, max_move_words + 1> words;  // entries 1..count
    int line_count = 0;
    std::array<word_line, max_move_words> lines;  // entries 0..line_count-1
};

// The number of the line on which word n stands; -1 for a word not kept.
std::int64_t word_line_number(const move_words& words, int n);

// Resolves and plays the words on a fresh board: fills `moves`, sets
// `half_moves`, and marks the game omitted at the first move that cannot be
// resolved or played (its console line goes to `sink`). `observer`, when
// not null, is told of each move before it is made.
void play_move_words(game_record& game, const move_words& words, line_sink& sink,
                     move_observer* observer);

}  // namespace konvert
