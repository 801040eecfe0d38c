// Splitting the move text into words and keeping the move words.
#include "pgn/move_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace konvert {

namespace {

// What the word loop asks of a character, in one look: whether it ends a
// word, whether a word without it cannot be a result word, whether it is a
// 0 (which a kept word holds as O).
constexpr std::uint8_t separator_kind              = 1;
constexpr std::uint8_t result_kind                 = 2;
constexpr std::uint8_t zero_kind                   = 4;
constexpr std::array<std::uint8_t, 256> char_kinds = [] {
    std::array<std::uint8_t, 256> kinds{};
    kinds[' '] = kinds['.'] = kinds[','] = separator_kind;
    kinds['*'] = kinds['-'] = kinds['/'] = result_kind;
    kinds['0']                           = zero_kind;
    return kinds;
}();

// The per-word tests below are plain loops: they run for every word of the
// input, and the words are short.
bool is_separator(char c) {
    return (char_kinds[static_cast<std::uint8_t>(c)] & separator_kind) != 0;
}

// Periods and commas are never words: "12... Nf6" and "12...Nf6" both give
// the words 12 and Nf6.
void skip_separators(std::string_view& s) {
    std::size_t n = 0;
    while (n < s.size() && is_separator(s[n]))
        ++n;
    s.remove_prefix(n);
}

// The length of the word at the start of `rest` (up to its first separator
// or its end), and in `seen` the kinds of its characters.
std::size_t scan_word_slowly(std::string_view rest, std::uint8_t& seen) {
    std::size_t size = 0;
    while (size < rest.size()) {
        const std::uint8_t kind = char_kinds[static_cast<std::uint8_t>(rest[size])];
        if ((kind & separator_kind) != 0)
            break;
        seen |= kind;
        ++size;
    }
    return size;
}

std::size_t word_length(std::string_view line) {
    std::uint8_t seen     = 0;
    const std::size_t sep = scan_word_slowly(line, seen);
    return sep + 1 < line.size() ? sep : line.size();
}

// The first reason found is the one the game keeps; one console line each.
void omit_game(game_record& game, omit_reason reason, std::string_view message, line_sink& sink) {
    if (game.omitted)
        return;
    game.omitted = true;
    game.reason  = reason;
    sink.write_line(message);
}

// Removes the word that next_word found and the character after it, and the
// blanks, periods and commas that then start the line.
void take_word(move_line& line, std::string_view word) {
    line.rest.remove_prefix(std::min(word.size() + 1, line.rest.size()));
    skip_separators(line.rest);
}

char as_move_char(char c) {
    return c == '0' ? 'O' : c;
}

// The characters a move word starts with.
constexpr std::array<bool, 256> move_chars = [] {
    std::array<bool, 256> set{};
    for (const char c : std::string_view("PNBRQKabcdefghO0"))  // a 0 is read as O
        set[static_cast<std::uint8_t>(c)] = true;
    return set;
}();

// Reads lines until one holds a word after its leading separators; false
// when the input ends first. Out of line: most words are found on the line
// at hand.
[[gnu::noinline]] bool next_line(buffered_file& pgn, pgn_line_state& lines, move_line& line) {
    while (line.rest.empty()) {
        std::string_view fresh;
        if (!read_trimmed_line(pgn, lines, fresh))
            return false;
        line.rest        = fresh;
        line.cut         = lines.line_cut;
        line.has_bracket = fresh.find('[') != std::string_view::npos;
        skip_separators(line.rest);
    }
    return true;
}

#if defined(__SSE2__)
unsigned byte_mask(__m128i block, char c) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c))));
}
#endif

// scan_word_slowly, with the sixteen characters from the word's start looked
// at in one step where the processor can: the words lie in the line buffer,
// which has room for such a step behind every line (the characters behind
// the line are left out).
std::size_t scan_word(std::string_view rest, std::uint8_t& seen) {
#if defined(__SSE2__)
    static_assert(line_padding >= 16);
    const std::size_t n    = rest.size();
    const __m128i block    = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rest.data()));
    const unsigned in_line = n < 16 ? (1u << n) - 1 : 0xFFFFu;
    const unsigned ends =
        (byte_mask(block, ' ') | byte_mask(block, '.') | byte_mask(block, ',')) & in_line;
    if (ends != 0 || n < 16) {
        const auto size        = ends != 0 ? static_cast<std::size_t>(std::countr_zero(ends)) : n;
        const unsigned in_word = (1u << size) - 1;
        const unsigned results =
            byte_mask(block, '*') | byte_mask(block, '-') | byte_mask(block, '/');
        if ((results & in_word) != 0)
            seen |= result_kind;
        if ((byte_mask(block, '0') & in_word) != 0)
            seen |= zero_kind;
        return size;
    }
#endif
    return scan_word_slowly(rest, seen);
}

}  // namespace

std::string_view next_word(buffered_file& pgn, pgn_line_state& lines, move_line& line) {
    skip_separators(line.rest);
    if (line.rest.empty() && !next_line(pgn, lines, line))
        return {};
    return line.rest.substr(0, word_length(line.rest));
}

bool is_result_word(std::string_view word) {
    // "*", or the middle character of "1-0", "0-1" or "1/2" between its
    // neighbours. Most words hold none of these characters.
    bool any = false;
    for (const char c : word)
        any |= (char_kinds[static_cast<std::uint8_t>(c)] & result_kind) != 0;
    if (!any)
        return false;
    const std::size_t n = word.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = word[i];
        if (c == '*')
            return true;
        if ((c == '-' || c == '/') && i != 0 && i + 1 < n) {
            const char before = word[i - 1];
            const char after  = word[i + 1];
            if (c == '-' ? (before == '1' && after == '0') || (before == '0' && after == '1')
                         : before == '1' && after == '2')
                return true;
        }
    }
    return false;
}

bool is_move_word(std::string_view word) {
    return !word.empty() && move_chars[static_cast<std::uint8_t>(word.front())];
}

void collect_move_words(buffered_file& pgn, pgn_line_state& lines, game_record& game,
                        move_words& words, line_sink& sink) {
    const std::string_view pending = lines.pending_line;
    move_line line{pending, lines.line_cut, pending.find('[') != std::string_view::npos};
    lines.pending_line = {};
    // next_word, then the word taken. Taking a word skips the separators
    // behind it, and next_line those at the start of a fresh line.
    skip_separators(line.rest);
    for (;;) {
        const bool ended = line.rest.empty() && !next_line(pgn, lines, line);
        if (line.has_bracket) {
            // Usually the next game's first tag line, after a game without a
            // result word: the next tag section starts with it.
            lines.carried_line     = line.rest;
            lines.has_carried_line = true;
            break;
        }
        if (ended)
            break;
        // The word's end and whether it holds a result character, in one
        // look at its characters.
        const std::string_view rest = line.rest;
        const std::size_t n         = rest.size();
        std::uint8_t seen           = 0;
        std::size_t size            = scan_word(rest, seen);
        if (size + 1 == n) {
            // The separator is the line's last character: the word is the
            // whole line.
            seen |= char_kinds[static_cast<std::uint8_t>(rest[size])];
            size = n;
        }
        const bool result_like      = (seen & result_kind) != 0;
        const bool zero             = (seen & zero_kind) != 0;
        const std::string_view word = rest.substr(0, size);
        if (result_like && is_result_word(word))
            break;  // the rest of a result word's line is dropped
        if (line.cut)
            omit_game(game, omit_reason::cut_line, "  Line too long!!", sink);
        take_word(line, word);
        if (game.omitted || !is_move_word(word))
            continue;
        if (words.count == max_move_words) {
            omit_game(game, omit_reason::too_many_words, "  Game too long!!", sink);
            continue;
        }
        // Kept: its first 8 characters, every "0" read as "O".
        move_word& stored = words.words[static_cast<std::size_t>(words.count + 1)];
        // The words lie in the line buffer, which has room behind every line.
        stored.assign_padded(word.data(), word.size());
        if (zero)
            for (std::size_t i = 0; i < stored.size(); ++i)
                stored[i] = as_move_char(stored[i]);
        ++words.count;
    }
    lines.in_game = false;
}

}  // namespace konvert
