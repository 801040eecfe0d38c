// Resolving one SAN move word on the reader's board into the long form that
// the game record stores: piece letter, origin, destination and promotion
// letter ("Ng1f3", "Pe4d5", "Pe7e8Q"), or a castling word as written.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

#include "base/fixed_text.h"
#include "base/line_sink.h"
#include "chess/board_bits.h"
#include "chess/board_move.h"
#include "chess/kind_steps.h"
#include "chess/position.h"
#include "pgn/game_record.h"

namespace konvert {

// Takes the word apart from its end: marks, the promotion letter, the
// destination (the last two characters left), and an origin hint (the first
// two characters left). A whole origin square is taken as given; otherwise
// the squares a1, a2, ..., h8 are visited for a piece of the side to move of
// the word's kind whose target list holds the destination and whose square
// text holds the hint. A one-character hint takes the first such piece.
// Without a hint, a piece whose move leaves its king attacked is dropped,
// the first whose move gives check exactly when the word has "+" is taken,
// and failing that the last one not dropped. When none is found, the line
// "  Illegal Move!!" goes to `sink` and `game.omitted` is set; the text is
// then formed from the hint in place of the origin and is not used further.
// The position is only read; the look-ahead's "  move: ... illegal!!" lines
// for candidate texts that do not convert go to `sink` as well.
move_text parse_pgn_move(const position& pos, std::string_view word, game_record& game,
                         line_sink& sink);

// parse_pgn_move for the game reader, which keeps the sets of squares of its
// board and plays the move next: the long form goes to `text`. When a search
// found the origin, the move as make_san_move would read that long form goes
// to `move` and the answer is true; otherwise (castling, a whole origin
// square in the word, a malformed destination, no piece found) the long form
// is to be read as make_san_move reads it.
bool parse_pgn_move(const position& pos, const board_sets& sets, std::string_view word,
                    game_record& game, line_sink& sink, move_text& text, board_move& move);

// The steps of the search, shared with the game reader, which goes through
// them for the words of the common shape with the piece's kind known.
namespace san_steps {

// The parts of a move word, each a view into the word.
struct san_parts {
    char piece = 'P';
    std::string_view promotion;    // empty or one of "QRBN"
    std::string_view destination;  // up to two characters
    std::string_view hint;         // up to two characters
};

// Characters by what they can be in a move word of the common shape.
constexpr std::uint8_t file_class                           = 1;  // a-h
constexpr std::uint8_t rank_class                           = 2;  // 1-8
constexpr std::uint8_t mark_class                           = 4;  // + # ! ?
constexpr std::uint8_t piece_class                          = 8;  // K Q R B N
inline constexpr std::array<std::uint8_t, 256> word_classes = [] {
    std::array<std::uint8_t, 256> classes{};
    for (char c = 'a'; c <= 'h'; ++c)
        classes[static_cast<std::uint8_t>(c)] = file_class;
    for (char c = '1'; c <= '8'; ++c)
        classes[static_cast<std::uint8_t>(c)] = rank_class;
    for (const char c : std::string_view("+#!?"))
        classes[static_cast<std::uint8_t>(c)] = mark_class;
    for (const char c : std::string_view("KQRBN"))
        classes[static_cast<std::uint8_t>(c)] = piece_class;
    return classes;
}();

inline std::uint8_t class_of(char c) {
    return word_classes[static_cast<std::uint8_t>(c)];
}

// The words most games are written in: a piece letter or none, a file or
// rank hint or none, an "x" or none, the destination, and marks ("e4",
// "Nbd7", "exd5", "Qxe7+", "Rd1#!"); no promotion, no castling. Taken apart
// directly, such a word gives the parts the general splitting gives it, and
// its check mark is a "+" among the marks. False for any other word.
inline bool split_plain_word(std::string_view word, san_parts& parts, bool& check_mark) {
    if (word.size() < 2 || word.size() > 8)
        return false;
    std::size_t begin = 0;
    if (class_of(word[0]) == piece_class) {
        parts.piece = word[0];
        begin       = 1;
    }
    std::size_t end = word.size();
    check_mark      = false;
    while (end > begin && class_of(word[end - 1]) == mark_class) {
        check_mark = check_mark || word[end - 1] == '+';
        --end;
    }
    if (end < begin + 2 || class_of(word[end - 2]) != file_class
        || class_of(word[end - 1]) != rank_class)
        return false;
    parts.destination        = word.substr(end - 2, 2);
    const std::size_t middle = end - 2 - begin;
    const char first         = word[begin];
    if (middle == 0)
        return true;
    if (middle == 1 && first == 'x')
        return true;
    if ((middle == 1 || (middle == 2 && word[begin + 1] == 'x'))
        && (class_of(first) & (file_class | rank_class)) != 0) {
        parts.hint = word.substr(begin, 1);
        return true;
    }
    return false;
}

// The move a candidate's long form reads as, for the two checks:
// leaves_king_attacked reads the text as a coordinate move (a promotion
// letter counts whatever the piece), gives_check as a long form (a pawn that
// reaches the last rank promotes, to a queen without a letter).
inline board_move coord_reading(int from, int to, const san_parts& parts) {
    return {from, to, parts.promotion.empty() ? ' ' : parts.promotion[0]};
}
inline board_move long_form_reading(const position& pos, int from, int to, const san_parts& parts) {
    board_move move{from, to, ' '};
    const int to_rank = rank_of(to);
    if (kind_of(pos.board[static_cast<std::size_t>(from)]) == pawn
        && (to_rank == 1 || to_rank == 8))
        move.promotion = parts.promotion.empty() ? 'Q' : parts.promotion[0];
    return move;
}

// The squares whose text holds a one-character hint: a file letter's file or
// a rank digit's rank; none for any other character.
inline std::uint64_t hint_squares(char hint) {
    if (hint >= 'a' && hint <= 'h')
        return std::uint64_t{0xFF} << (8 * (hint - 'a'));
    if (hint >= '1' && hint <= '8')
        return std::uint64_t{0x0101010101010101u} << (hint - '1');
    return 0;
}

// The origin of a move to the square `to` by the pieces `cell`, of kind K
// and of the side to move, on a board whose latch is clear; -1 when no piece
// is found. A hint takes the first candidate in visiting order, without the
// checks. Otherwise a candidate whose move leaves its king attacked is
// dropped, the first whose move gives check exactly when the word has "+" is
// taken, and failing that the last one not dropped. The last candidate not
// dropped is the origin whether or not its move gives check, so the check is
// only asked of earlier ones. A candidate's text reads back as its squares,
// so the checks take the move itself.
template <piece_kind K>
int search_origin_of(const position& pos, const board_sets& sets, std::uint8_t cell, int to,
                     const san_parts& parts, bool check_mark) {
    // Every target is empty or holds a piece of the other colour.
    if (!open_to(cell, pos.board[static_cast<std::size_t>(to)]))
        return -1;
    std::uint64_t origins = kind_steps::origins_of<K>(pos, sets, cell, to);
    if (!parts.hint.empty()) {
        origins &= hint_squares(parts.hint[0]);
        return origins == 0 ? -1 : std::countr_zero(origins);
    }
    int origin = -1;
    for (; origins != 0; origins &= origins - 1) {
        const int square = std::countr_zero(origins);
        if (kind_steps::mover_leaves_king_attacked<K>(pos, sets, coord_reading(square, to, parts)))
            continue;
        const bool last = (origins & (origins - 1)) == 0;
        if (!last
            && read_move_gives_check(pos, sets, long_form_reading(pos, square, to, parts))
                   == check_mark)
            return square;
        origin = square;  // the fallback, replaced by any later one
    }
    return origin;
}

}  // namespace san_steps

}  // namespace konvert
