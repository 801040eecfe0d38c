// Splitting the move text into words and keeping the move words.
#include "pgn/move_text.h"

#include <algorithm>

#include "base/text_rules.h"

namespace konvert {

namespace {

// Periods and commas are never words: "12... Nf6" and "12...Nf6" both give
// the words 12 and Nf6.
void skip_separators(std::string_view& s) {
    const std::size_t n = s.find_first_not_of(" .,");
    s.remove_prefix(n == std::string_view::npos ? s.size() : n);
}

std::size_t word_length(std::string_view line) {
    const std::size_t sep = line.find_first_of(" .,");
    return sep != std::string_view::npos && sep + 1 < line.size() ? sep : line.size();
}

// The first reason found is the one the game keeps; one console line each.
void omit_game(game_record& game, omit_reason reason, std::string_view message, line_sink& sink) {
    if (game.omitted)
        return;
    game.omitted = true;
    game.reason  = reason;
    sink.write_line(message);
}

char as_move_char(char c) {
    return c == '0' ? 'O' : c;
}

}  // namespace

std::string_view next_word(buffered_file& pgn, pgn_line_state& lines, move_line& line) {
    skip_separators(line.rest);
    while (line.rest.empty()) {
        std::string_view fresh;
        if (!read_trimmed_line(pgn, lines, fresh))
            return {};
        line.rest = fresh;
        line.cut  = lines.line_cut;
        skip_separators(line.rest);
    }
    return line.rest.substr(0, word_length(line.rest));
}

std::string_view take_word(buffered_file& pgn, pgn_line_state& lines, move_line& line) {
    const std::string_view word = next_word(pgn, lines, line);
    line.rest.remove_prefix(std::min(word.size() + 1, line.rest.size()));
    skip_separators(line.rest);
    return word;
}

bool is_result_word(std::string_view word) {
    return contains(word, "1-0") || contains(word, "0-1") || contains(word, "1/2")
           || contains(word, "*");
}

bool is_move_word(std::string_view word) {
    constexpr std::string_view move_chars = "PNBRQKabcdefghO";
    return !word.empty() && move_chars.find(as_move_char(word.front())) != std::string_view::npos;
}

void collect_move_words(buffered_file& pgn, pgn_line_state& lines, game_record& game,
                        move_words& words, line_sink& sink) {
    move_line line{lines.pending_line, lines.line_cut};
    lines.pending_line = {};
    for (;;) {
        const std::string_view word = next_word(pgn, lines, line);
        if (find_char(line.rest, '[') != 0) {
            // Usually the next game's first tag line, after a game without a
            // result word: the next tag section starts with it.
            lines.carried_line     = line.rest;
            lines.has_carried_line = true;
            break;
        }
        if (word.empty() || is_result_word(word))
            break;  // the rest of a result word's line is dropped
        if (line.cut)
            omit_game(game, omit_reason::cut_line, "  Line too long!!", sink);
        take_word(pgn, lines, line);
        if (game.omitted || !is_move_word(word))
            continue;
        if (words.count == max_move_words) {
            omit_game(game, omit_reason::too_many_words, "  Game too long!!", sink);
            continue;
        }
        move_word& stored = words.words[static_cast<std::size_t>(++words.count)];
        stored.clear();
        for (std::size_t i = 0; i < word.size() && !stored.full(); ++i)
            stored.push_back(as_move_char(word[i]));
    }
    lines.in_game = false;
}

}  // namespace konvert
