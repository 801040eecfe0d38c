// Playing the move words of one game on a board of its own.
#pragma once

#include <array>

#include "base/fixed_text.h"
#include "base/line_sink.h"
#include "pgn/game_record.h"
#include "pgn/move_observer.h"

namespace konvert {

using move_word = fixed_text<8>;  // a longer word keeps its first 8 characters

// The move words of one game, in the order of the move text.
struct move_words {
    int count = 0;
    std::array<move_word, max_move_words + 1> words;  // entries 1..count
};

// Resolves and plays the words on a fresh board: fills `moves`, sets
// `half_moves`, and marks the game omitted at the first move that cannot be
// resolved or played (its console line goes to `sink`). `observer`, when
// not null, is told of each move before it is made.
void play_move_words(game_record& game, const move_words& words, line_sink& sink,
                     move_observer* observer);

}  // namespace konvert
