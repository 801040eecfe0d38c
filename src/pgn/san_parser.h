// Resolving one SAN move word on the reader's board into the long form that
// the game record stores: piece letter, origin, destination and promotion
// letter ("Ng1f3", "Pe4d5", "Pe7e8Q"), or a castling word as written.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

#include "base/fixed_text.h"
#include "base/line_sink.h"
#include "chess/board_bits.h"
#include "chess/board_move.h"
#include "chess/kind_steps.h"
#include "chess/move_checks.h"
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

// parse_pgn_move for the game reader, which plays the move next: the long form goes to `text`. When
// a search found the origin, the move as make_san_move would read that long form goes to `move` and
// the answer is true; otherwise (castling, a whole origin square in the word, a malformed
// destination, no piece found) the long form is to be read as make_san_move reads it.
bool parse_pgn_move(const position& pos, std::string_view word, game_record& game, line_sink& sink,
                    move_text& text, board_move& move);

// The steps of the search, shared with the game reader, which goes through
// them for the words of the common shape with the piece's kind known.
namespace san_steps {

// The move a candidate's long form reads as, for the two checks:
// leaves_king_attacked reads the text as a coordinate move (a promotion
// letter counts whatever the piece), gives_check as a long form (a pawn that
// reaches the last rank promotes, to a queen without a letter).
// `promotion` is the word's promotion letter, ' ' when it has none.
inline board_move coord_reading(int from, int to, char promotion) {
    return {from, to, promotion};
}
inline board_move long_form_reading(const position& pos, int from, int to, char promotion) {
    board_move move{from, to, ' '};
    const int to_rank = rank_of(to);
    if (kind_of(pos.board[static_cast<std::size_t>(from)]) == pawn && end_rank(to_rank))
        move.promotion = promotion == ' ' ? 'Q' : promotion;
    return move;
}

// The squares whose text holds a one-character hint: a file letter's file or
// a rank digit's rank; none for any other character.
inline std::uint64_t hint_squares(int hint) {
    if (hint >= 'a' && hint <= 'h')
        return std::uint64_t{0xFF} << (8 * (hint - 'a'));
    if (hint >= '1' && hint <= '8')
        return std::uint64_t{0x0101010101010101u} << (hint - '1');
    return 0;
}

// The origin of a move to the square `to` by the pieces `cell`, of kind K
// and of the side to move, on a board whose latch is clear; -1 when no piece
// is found. `hint` is a one-character hint, -1 for none, and `promotion`
// the word's promotion letter, ' ' for none. A hint takes the first candidate in visiting order,
// without the checks. Otherwise a candidate whose move leaves its king attacked is dropped, the
// first whose move gives check exactly when the word has "+" is taken, and failing that the last
// one not dropped. The last candidate not dropped is the origin whether or not its move gives
// check, so the check is only asked of earlier ones. A candidate's text reads back as its squares,
// so the checks take the move itself.
template <piece_kind K>
[[gnu::always_inline]] inline int search_origin_of(const position& pos, std::uint8_t cell, int to,
                                                   int hint, char promotion, bool check_mark) {
    // Every target is empty or holds a piece of the other colour.
    if (!open_to(cell, pos.board[static_cast<std::size_t>(to)]))
        return -1;
    std::uint64_t origins = target_order::origins_of<K>(pos, cell, to);
    if (hint >= 0) {
        origins &= hint_squares(hint);
        return origins == 0 ? -1 : std::countr_zero(origins);
    }
    int origin = -1;
    for (; origins != 0; origins &= origins - 1) {
        const int square = std::countr_zero(origins);
        if (kind_steps::mover_leaves_king_attacked<K>(pos, coord_reading(square, to, promotion)))
            continue;
        const bool last = (origins & (origins - 1)) == 0;
        if (!last
            && read_move_gives_check(pos, long_form_reading(pos, square, to, promotion))
                   == check_mark)
            return square;
        origin = square;  // the fallback, replaced by any later one
    }
    return origin;
}

}  // namespace san_steps

}  // namespace konvert
