// Splitting the move text into words and keeping the move words.
#include "pgn/move_text.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "base/byte_scan.h"

namespace konvert {

namespace {

// What the word loop asks of a character, in one look: whether it ends a
// word, whether a word without it cannot be a result word.
constexpr std::uint8_t separator_kind              = 1;
constexpr std::uint8_t result_kind                 = 2;
constexpr std::array<std::uint8_t, 256> char_kinds = [] {
    std::array<std::uint8_t, 256> kinds{};
    kinds[' '] = kinds['.'] = kinds[','] = separator_kind;
    kinds['*'] = kinds['-'] = kinds['/'] = result_kind;
    return kinds;
}();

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

// The length of the word at the start of `line`: up to its first separator,
// or the whole line when that separator is the line's last character.
std::size_t word_length(std::string_view line) {
    std::size_t sep = 0;
    while (sep < line.size() && !is_separator(line[sep]))
        ++sep;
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

// The characters a move word starts with.
constexpr std::array<bool, 256> move_chars = [] {
    std::array<bool, 256> set{};
    for (const char c : std::string_view("PNBRQKabcdefghO0"))  // a 0 is read as O
        set[static_cast<std::uint8_t>(c)] = true;
    return set;
}();

// Reads lines until one holds a word after its leading separators; false
// when the input ends first.
bool next_line(buffered_file& pgn, pgn_line_reader& lines, move_line& line) {
    while (line.rest.empty()) {
        std::string_view fresh;
        if (!lines.read_trimmed_line(pgn, fresh))
            return false;
        line.rest        = fresh;
        line.cut         = lines.line_cut();
        line.has_bracket = fresh.find('[') != std::string_view::npos;
        skip_separators(line.rest);
    }
    return true;
}

// The word loop looks at a whole line at once, as rows of bits with one bit
// per character (bit i of entry e for the character 64e + i):
//   starts   - the characters that start a word: those that are no separator
//              and follow a separator or the line's start;
//   ends     - the separators that end a word, and the line's end when the
//              line's last character is no separator or a separator that
//              ends a word (the word then takes it in);
//   specials - "*", "-", "/" (a word without them is no result word) and "0"
//              (read as "O" in a kept word), and the line's end.
// The k-th start and the k-th end belong to the same word. Each row has one
// entry more than the line covers, so that a search from any place of the
// line can look at 64 places without a bound.
struct line_rows {
    std::uint64_t* starts;
    std::uint64_t* ends;
    std::uint64_t* specials;
};

line_rows rows_of(word_marks& marks) {
    return {marks.row(0), marks.row(1), marks.row(2)};
}

// The separators, special characters and "[" among the 64 characters at
// `s`, as bits, looked at in `parts` steps of 16 (the bits of the others are
// 0). The characters may lie behind the line (the buffer has room for them);
// the caller drops what they give.
struct chunk_bits {
    std::uint64_t separators = 0;
    std::uint64_t specials   = 0;
    std::uint64_t brackets   = 0;
};

chunk_bits bits_of_chunk(const char* s, int parts) {
    const auto [separators, specials, brackets] =
        block_masks<byte_set<' ', '.', ','>, byte_set<'*', '-', '/', '0'>, byte_set<'['>>(s, parts);
    return {.separators = separators, .specials = specials, .brackets = brackets};
}

// Fills the rows for `text` (not empty, in the line buffer); true when the
// line holds "[".
bool mark_line(std::string_view text, const line_rows& rows) {
    static_assert(line_padding >= 64);
    const std::size_t n    = text.size();
    const std::size_t last = n / 64;  // the entry holding the line's end
    std::uint64_t brackets = 0;
    std::uint64_t carry    = 0;  // whether the character before the entry is no separator
    for (std::size_t e = 0; e <= last; ++e) {
        const std::size_t left   = n - 64 * e;
        const int parts          = left >= 64 ? 4 : static_cast<int>((left + 15) / 16);
        const chunk_bits bits    = bits_of_chunk(text.data() + 64 * e, parts);
        const std::uint64_t line = left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
        // Every place from the line's end on counts as a separator.
        const std::uint64_t seps  = bits.separators | ~line;
        const std::uint64_t word  = ~seps;
        const std::uint64_t after = (word << 1) | carry;  // the character before is no separator
        rows.starts[e]            = word & ~after;
        rows.ends[e]              = seps & after;
        rows.specials[e]          = bits.specials & line;
        carry                     = word >> 63;
        brackets |= bits.brackets & line;
    }
    rows.specials[last] |= std::uint64_t{1} << (n % 64);
    rows.starts[last + 1]   = 0;
    rows.ends[last + 1]     = 0;
    rows.specials[last + 1] = 0;
    // A word followed by a separator that is the line's last character takes
    // that separator in: it ends at the line's end.
    const std::size_t final = n - 1;
    if ((rows.ends[final / 64] >> (final % 64) & 1) != 0) {
        rows.ends[final / 64] &= ~(std::uint64_t{1} << (final % 64));
        rows.ends[last] |= std::uint64_t{1} << (n % 64);
    }
    return brackets != 0;
}

// The first place at or after `p` whose bit is set; the row must hold one at
// or after p (the line's end is marked).
std::size_t next_set(const std::uint64_t* row, std::size_t p) {
    const std::size_t e = p / 64;
    const unsigned k    = p % 64;
    // The 64 places from p on; the double shift is 0 for k = 0.
    const std::uint64_t window = (row[e] >> k) | ((row[e + 1] << 1) << (63 - k));
    if (window != 0)
        return p + static_cast<std::size_t>(std::countr_zero(window));
    std::size_t i      = e + 1;
    std::uint64_t bits = row[i] & (~std::uint64_t{0} << k);
    while (bits == 0)
        bits = row[++i];
    return 64 * i + static_cast<std::size_t>(std::countr_zero(bits));
}

// Where a walk over the set bits of a row stands: the entry it is at, that
// entry's bits not yet taken, and the place of bit 0 of the entry.
struct bit_cursor {
    const std::uint64_t* entry;
    std::uint64_t bits = *entry;
    std::size_t base   = 0;
};

// The 8 characters at `s` (in the line buffer) with every "0" read as "O".
std::uint64_t zeros_as_o(const char* s) {
    const std::uint64_t chars = load_text_word(s);
    return chars
           ^ (byte_tops_of<byte_set<'0'>>(chars) >> 7) * static_cast<std::uint64_t>('0' ^ 'O');
}

// One word by every rule: a result word ends the move text (-1); on a cut
// line the game is omitted; a move word is kept unless the game is omitted
// or the list is full (which omits it). The word lies in the line buffer.
// Otherwise the number of words kept.
[[gnu::noinline]] int take_word(std::string_view word, bool cut, game_record& game, int count,
                                move_words& words, line_sink& sink) {
    if (is_result_word(word))
        return -1;
    if (cut)
        omit_game(game, omit_reason::cut_line, "  Line too long!!", sink);
    if (game.omitted || !is_move_word(word))
        return count;
    if (count == max_move_words) {
        if (!game.omitted)
            game.fail_word = word;
        omit_game(game, omit_reason::too_many_words, "  Game too long!!", sink);
        return count;
    }
    char copy[sizeof(std::uint64_t)];
    store_text_word(copy, zeros_as_o(word.data()));
    words.words[static_cast<std::size_t>(count + 1)].assign_padded(copy, word.size());
    return count + 1;
}

// The walk through the words of one line.
struct word_walk {
    bit_cursor starts;
    bit_cursor ends;
    const std::uint64_t* last;  // the last entry of the starts
    // The first special character not behind the current word (it lies in a
    // word: no separator is special), the line's end when there is none.
    std::size_t special_at;
    int count;  // the words kept
    // Below this count a word without special characters needs no rule but
    // the first: it is kept when it starts like a move word.
    int limit;
    const char* text;
    move_word* list;        // entry 1 is the first word
    std::size_t start = 0;  // the word the walk stopped at
    std::size_t end   = 0;
};

// Takes the words that need no rule but the first, up to one that needs the
// others (true, that word not taken) or the line's end (false). Out of line,
// with the walk in registers: no call is made while it runs. Without
// `Counted` the line has fewer words than the limit leaves room for.
template <bool Counted>
[[gnu::noinline]] bool walk_plain_words(word_walk& walk) {
    // The walk as places in the text and entries of the list, which keeps
    // the loop in few registers.
    const char* const text          = walk.text;
    const std::uint64_t* const last = walk.last;
    const std::uint64_t* starts     = walk.starts.entry;
    std::uint64_t start_bits        = walk.starts.bits;
    const char* start_base          = text + walk.starts.base;
    const std::uint64_t* ends       = walk.ends.entry;
    std::uint64_t end_bits          = walk.ends.bits;
    const char* end_base            = text + walk.ends.base;
    const char* const special       = text + walk.special_at;
    move_word* slot                 = walk.list + walk.count + 1;  // the entry behind the list
    move_word* const full           = walk.list + walk.limit + 1;
    const char* p                   = text;
    const char* q                   = text;
    bool stopped                    = false;
    // Moves to the entry of the next start; false at the line's end.
    const auto find_start = [&] {
        while (start_bits == 0) {
            if (starts == last)
                return false;
            start_bits = *++starts;
            start_base += 64;
        }
        return true;
    };
    while (find_start()) {
        p = start_base + std::countr_zero(start_bits);
        start_bits &= start_bits - 1;
        while (end_bits == 0) {  // every start has its end
            end_bits = *++ends;
            end_base += 64;
        }
        q = end_base + std::countr_zero(end_bits);
        end_bits &= end_bits - 1;
        if (special < q || (Counted && slot == full)) {
            stopped = true;
            break;
        }
        // Written to the entry behind the list, and counted when it is a
        // move word: telling the words apart takes no jump.
        slot->assign_padded(p, static_cast<std::size_t>(q - p));
        slot += move_chars[static_cast<std::uint8_t>(*p)] ? 1 : 0;
    }
    walk.starts = {starts, start_bits, static_cast<std::size_t>(start_base - text)};
    walk.ends   = {ends, end_bits, static_cast<std::size_t>(end_base - text)};
    walk.count  = static_cast<int>(slot - walk.list) - 1;
    walk.start  = static_cast<std::size_t>(p - text);
    walk.end    = static_cast<std::size_t>(q - text);
    return stopped;
}

// Takes the words of one line (trimmed, not empty, without "[", its rows
// filled). True when a result word ends the move text; the rest of its line
// is dropped.
bool take_line_words(std::string_view text, bool cut, const line_rows& rows, game_record& game,
                     move_words& words, line_sink& sink) {
    const std::size_t last = text.size() / 64;
    // Each word but the last is followed by a separator.
    const auto line_words = static_cast<int>((text.size() + 1) / 2);
    word_walk walk{
        .starts     = {rows.starts},
        .ends       = {rows.ends},
        .last       = rows.starts + last,
        .special_at = next_set(rows.specials, 0),
        .count      = words.count,
        .limit      = cut || game.omitted ? words.count : max_move_words,
        .text       = text.data(),
        .list       = words.words.data(),
    };
    bool ended = false;
    while (walk.count + line_words < walk.limit ? walk_plain_words<false>(walk)
                                                : walk_plain_words<true>(walk)) {
        const std::size_t p = walk.start;
        const std::size_t q = walk.end;
        const int taken     = take_word(text.substr(p, q - p), cut, game, walk.count, words, sink);
        if (taken < 0) {
            ended = true;
            break;
        }
        walk.count = taken;
        if (walk.special_at < q)
            walk.special_at = next_set(rows.specials, q);
        walk.limit = cut || game.omitted ? walk.count : max_move_words;
    }
    words.count = walk.count;
    return ended;
}

}  // namespace

std::string_view next_word(buffered_file& pgn, pgn_line_reader& lines, move_line& line) {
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

void collect_move_words(buffered_file& pgn, pgn_line_reader& lines, word_marks& marks,
                        std::string_view first_line, game_record& game, move_words& words,
                        line_sink& sink) {
    assert(marks.covers(lines.capacity()));
    const line_rows rows  = rows_of(marks);
    std::string_view text = first_line;
    bool cut              = lines.line_cut();
    for (;;) {
        if (!text.empty()) {
            assert(lines.holds(text));
            if (mark_line(text, rows)) {
                // A line holding "[" ends the move text before any of its
                // words: usually the next game's first tag line, after a game
                // without a result word. The next tag section starts with it.
                skip_separators(text);
                lines.carry_line(text);
                game.text_end = lines.line_offset();
                break;
            }
            const int before       = words.count;
            const bool was_omitted = game.omitted;
            const bool ended       = take_line_words(text, cut, rows, game, words, sink);
            if (words.count != before)
                words.lines[static_cast<std::size_t>(words.line_count++)] = {before + 1,
                                                                             lines.line_number()};
            if (game.omitted && !was_omitted)
                game.fail_line = lines.line_number();
            if (ended) {
                // The rest of the result word's line belongs to the game.
                game.text_end = pgn.last_pos + 1;
                break;
            }
        }
        if (!lines.read_trimmed_line(pgn, text)) {
            game.text_end = pgn.last_pos + 1;
            break;
        }
        cut = lines.line_cut();
    }
    lines.leave_game();
}

}  // namespace konvert
