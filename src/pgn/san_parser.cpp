// SAN move words to the long form, found on the reader's board.
#include "pgn/san_parser.h"

#include <array>
#include <bit>
#include <cstdint>

#include "base/text_rules.h"
#include "chess/board_move.h"
#include "chess/move_checks.h"
#include "chess/target_list.h"

namespace konvert {

using san_steps::coord_reading;
using san_steps::long_form_reading;
using san_steps::search_origin_of;

namespace {

// The parts of a move word, each a view into the word.
struct san_parts {
    char piece = 'P';
    std::string_view promotion;    // empty or one of "QRBN"
    std::string_view destination;  // up to two characters
    std::string_view hint;         // up to two characters
};

char promotion_letter(const san_parts& parts) {
    return parts.promotion.empty() ? ' ' : parts.promotion[0];
}
int hint_char(const san_parts& parts) {
    return parts.hint.empty() ? -1 : static_cast<std::uint8_t>(parts.hint[0]);
}

using char_set = std::array<bool, 256>;

constexpr char_set make_char_set(std::string_view chars) {
    char_set set{};
    for (const char c : chars)
        set[static_cast<std::uint8_t>(c)] = true;
    return set;
}

constexpr char_set piece_letters = make_char_set("QRBNK");
constexpr char_set kept_at_end   = make_char_set("12345678QRBN");
constexpr char_set promotions    = make_char_set("QRBN");
constexpr char_set square_chars  = make_char_set("12345678abcdefghABCDEFGH");

bool one_of(const char_set& set, char c) {
    return set[static_cast<std::uint8_t>(c)];
}

constexpr unsigned plus_mark                      = 1;
constexpr unsigned o_mark                         = 2;
constexpr std::array<std::uint8_t, 256> mark_bits = [] {
    std::array<std::uint8_t, 256> bits{};
    bits['+'] = plus_mark;
    bits['O'] = o_mark;
    return bits;
}();

// Removes characters from the end while the last is not one of `keep`.
void strip_end(std::string_view& work, const char_set& keep) {
    while (!work.empty() && !one_of(keep, work.back()))
        work.remove_suffix(1);
}

// Takes the word apart from its end (the work text holds its first 255
// characters): the piece letter, marks, the promotion letter, the
// destination, and the origin hint.
san_parts split_word(std::string_view word) {
    san_parts parts;
    std::string_view work = word.substr(0, text255::capacity);
    if (!work.empty() && one_of(piece_letters, work.front())) {
        parts.piece = work.front();
        work.remove_prefix(1);
    }
    strip_end(work, kept_at_end);  // "+", "#", "!", "?" and the like
    if (!work.empty() && one_of(promotions, work.back())) {
        parts.promotion = work.substr(work.size() - 1);
        work.remove_suffix(1);
        strip_end(work, square_chars);  // the "=" of e8=Q
    }
    const std::size_t cut = work.size() < 2 ? work.size() : 2;
    parts.destination     = work.substr(work.size() - cut);
    work.remove_suffix(cut);
    strip_end(work, square_chars);  // the "x" of a capture, the "-" or ":" of long notation
    parts.hint = work.substr(0, 2);
    return parts;
}

// The destination as a square, or -1 when it is not a square text (a
// malformed word); such a destination is looked up in the list's text.
int destination_square(std::string_view destination) {
    if (destination.size() != 2 || destination[0] < 'a' || destination[0] > 'h'
        || destination[1] < '1' || destination[1] > '8')
        return -1;
    return square_of(destination[0], destination[1]);
}

// Does a one-character hint occur in the square's text? Only a lower-case
// file letter or a rank digit can.
bool hint_matches(char hint, int square) {
    return hint == file_letter(file_of(square)) || hint == rank_digit(rank_of(square));
}

// Does the (malformed) destination occur in the text of the target list's
// entries, "f3 h3 " or "e8Q e8R e8B e8N "?
bool entries_hold(const target_list& targets, std::string_view destination) {
    text255 entries;
    for (int i = 0; i < targets.count; ++i) {
        const target_entry& e = targets.entries[static_cast<std::size_t>(i)];
        entries.append(square_text(file_of(e.square), rank_of(e.square)).view());
        if (e.promotion != ' ')
            entries.push_back(e.promotion);
        entries.push_back(' ');
    }
    return find_text(entries.view(), destination) != 0;
}

// The long form: piece, origin, destination and promotion (at most 6
// characters), written in place.
// Character by character: the parts are a few characters each.
void push_all(move_text& text, std::string_view part) {
    for (const char c : part)
        text.push_back(c);
}

void put_long_form(move_text& text, const san_parts& parts, std::string_view origin) {
    text.clear();
    text.push_back(parts.piece);
    push_all(text, origin);
    push_all(text, parts.destination);
    push_all(text, parts.promotion);
}

void put_long_form(move_text& text, const san_parts& parts, int origin) {
    text.clear();
    text.push_back(parts.piece);
    append_square_text(text, origin);
    push_all(text, parts.destination);
    push_all(text, parts.promotion);
}

// The candidates for a malformed destination, in visiting order: the
// squares of the piece whose list's text holds the destination.
int malformed_candidates(const position& pos, std::uint8_t cell, const san_parts& parts,
                         std::array<std::uint8_t, 64>& candidates) {
    int count = 0;
    for (int square = 0; square < 64; ++square) {
        if (pos.board[static_cast<std::size_t>(square)] != cell
            || (!parts.hint.empty() && !hint_matches(parts.hint[0], square)))
            continue;
        target_list targets;
        generate_targets(pos, file_of(square), rank_of(square), targets);
        if (!entries_hold(targets, parts.destination))
            continue;
        candidates[static_cast<std::size_t>(count++)] = static_cast<std::uint8_t>(square);
        if (!parts.hint.empty())
            break;  // a file or rank hint takes the first candidate
    }
    return count;
}

// The origin of a move to the square `to`, -1 when no piece is found (see
// search_origin_of).
int search_origin(const position& pos, std::uint8_t cell, int to, const san_parts& parts,
                  bool check_mark) {
    if (pos.illegal || cell >= 16 || !of_side_to_move(pos, cell))
        return -1;
    return kind_steps::with_kind(
        kind_of(cell), -1, [&](auto kind) __attribute__((always_inline)) {
            return search_origin_of<kind.value>(pos, cell, to, hint_char(parts),
                                                promotion_letter(parts), check_mark);
        });
}

// The same for a malformed destination, looked up in the text of each
// candidate's list. Its text may fail to convert, which prints a line, so
// the last candidate is checked too.
[[gnu::noinline]] int search_malformed(const position& pos, std::uint8_t cell,
                                       const san_parts& parts, bool check_mark, line_sink& sink) {
    std::array<std::uint8_t, 64> candidates;
    const int candidate_count = malformed_candidates(pos, cell, parts, candidates);
    if (!parts.hint.empty())
        return candidate_count != 0 ? candidates[0] : -1;
    int origin = -1;
    for (int i = 0; i < candidate_count; ++i) {
        const int square = candidates[static_cast<std::size_t>(i)];
        move_text candidate;
        put_long_form(candidate, parts, square);
        if (leaves_king_attacked(pos, candidate))
            continue;
        if (gives_check(pos, candidate, sink) == check_mark)
            return square;
        origin = square;
    }
    return origin;
}

}  // namespace

KONVERT_BIT_COUNT_CLONES
bool parse_pgn_move(const position& pos, std::string_view word, game_record& game, line_sink& sink,
                    move_text& text, board_move& move) {
    // The check mark is a "+" anywhere in the word; "#" does not count.
    // Castling ("O-O" anywhere) is handed on as written; playing it decides.
    // One pass notes which of "+" and "O" occur; most words hold neither.
    unsigned marks = 0;
    for (const char c : word)
        marks |= mark_bits[static_cast<std::uint8_t>(c)];
    const bool check_mark = (marks & plus_mark) != 0;
    if ((marks & o_mark) != 0 && contains(word, "O-O")) {
        text = word;
        return false;
    }
    const san_parts parts = split_word(word);
    if (parts.hint.size() == 2) {  // a whole origin square: no search, playing it decides
        put_long_form(text, parts, parts.hint);
        return false;
    }

    // The squares a1, a2, ..., h8 are the square numbers in increasing order.
    const int to            = destination_square(parts.destination);
    const std::uint8_t cell = make_cell(kind_from_letter(parts.piece), !pos.white_to_move);
    const int origin        = to >= 0 ? search_origin(pos, cell, to, parts, check_mark)
                                      : search_malformed(pos, cell, parts, check_mark, sink);
    if (origin < 0) {
        sink.write_line("  Illegal Move!!");
        game.omitted = true;
        put_long_form(text, parts, parts.hint);
        return false;
    }
    if (to < 0) {
        put_long_form(text, parts, origin);
        return false;
    }
    // The destination is a square text, so the long form is the text of
    // the squares.
    put_coord_text(text, parts.piece, coord_reading(origin, to, promotion_letter(parts)));
    move = long_form_reading(pos, origin, to, promotion_letter(parts));
    return true;
}

move_text parse_pgn_move(const position& pos, std::string_view word, game_record& game,
                         line_sink& sink) {
    move_text text;
    board_move move;
    parse_pgn_move(pos, word, game, sink, text, move);
    return text;
}

}  // namespace konvert
