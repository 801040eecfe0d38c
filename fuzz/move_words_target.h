// Fuzz entry point: the SAN parser and the board, through play_move_words,
// on move words taken from arbitrary bytes the way the move text takes them.
// A game whose words all play must encode, and its record must decode back
// to the moves played.
#pragma once

#include <string>

#include "fuzz_support.h"
#include "g30/g30_encoder.h"
#include "g30/move_encoder.h"
#include "pgn/game_reader.h"
#include "pgn/move_text.h"

namespace konvert::fuzz {

namespace detail {

inline bool ends_word(std::uint8_t b) {
    return b == ' ' || b == '.' || b == ',' || b == '\r' || b == '\n';
}

// The move words of the bytes, up to a result word or a full list. Each word
// keeps its first 8 characters with every "0" read as "O", as the move text
// stores them.
inline void split_move_words(fuzz_bytes bytes, move_words& words) {
    words.count   = 0;
    std::size_t i = 0;
    while (i < bytes.size() && words.count < max_move_words) {
        while (i < bytes.size() && ends_word(bytes[i]))
            ++i;
        const std::size_t start = i;
        while (i < bytes.size() && !ends_word(bytes[i]))
            ++i;
        const std::string_view word(reinterpret_cast<const char*>(bytes.data()) + start, i - start);
        if (word.empty() || is_result_word(word))
            break;
        if (!is_move_word(word))
            continue;
        move_word& stored = words.words[static_cast<std::size_t>(++words.count)];
        stored.clear();
        for (std::size_t k = 0; k < word.size() && !stored.full(); ++k)
            stored.push_back(word[k] == '0' ? 'O' : word[k]);
    }
}

}  // namespace detail

inline fuzz_result check_move_words(fuzz_bytes bytes) {
    fuzz_result result;
    static move_words words;
    static game_record game;
    detail::split_move_words(bytes, words);
    clear_game(game);
    collecting_sink sink;
    move_coder coder(game.codes);
    play_move_words(game, words, sink, &coder);

    result.check(game.half_moves >= 0 && game.half_moves <= max_record_half_moves,
                 "half_moves outside 0..255");
    result.check(game.half_moves <= words.count, "more half-moves than words");
    if (game.omitted) {
        result.check(
            game.reason == omit_reason::illegal_move || game.reason == omit_reason::too_many_moves,
            "omitted for a reason the words cannot give");
        result.check(
            game.reason != omit_reason::too_many_moves || game.half_moves == max_record_half_moves,
            "too long before the 256th half-move");
        result.check(!sink.lines.empty(), "omitted without a message");
        return result;
    }
    result.check(game.reason == omit_reason::none, "a reason for a game not omitted");
    result.check(game.half_moves == words.count, "a word was not played");
    if (!result.ok())
        return result;
    const bool codable = moves_in_target_lists(game);
    collecting_sink encoder_sink;
    const bool coded = write_g30_game(game, encoder_sink);
    result.check(coded == codable, coded ? "a move outside its target list was coded"
                                         : "a game whose moves are all listed does not encode");
    result.check(coded || !encoder_sink.lines.empty(), "a move not coded without a message");
    if (coded)
        check_record(game, result);
    return result;
}

}  // namespace konvert::fuzz
