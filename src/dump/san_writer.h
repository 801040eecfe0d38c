// Writing a decoded move back as a SAN word that our own PGN reader resolves
// to exactly that move again, so that a database exported as PGN converts
// back into the same bytes.
#pragma once

#include <memory>

#include "base/fixed_text.h"
#include "chess/board_bits.h"
#include "chess/board_move.h"
#include "chess/position.h"
#include "pgn/game_record.h"

namespace konvert {

// A SAN word: at most 8 characters ("e7xd8=Q+"), so it fits the reader's
// move words.
using san_text = fixed_text<8>;

class san_writer {
  public:
    san_writer();
    san_writer(const san_writer&)            = delete;
    san_writer& operator=(const san_writer&) = delete;

    // The SAN of `move`, a move that the mover's target lists hold on `pos`,
    // the position before it. Castling is "O-O"
    // or "O-O-O"; a promotion is "e8=Q"; "+" follows a move that gives check.
    // The origin is told by nothing, the file, the rank or the whole square,
    // the first of these that parse_pgn_move resolves to exactly this move
    // and that no other piece of the kind could make without leaving its king
    // attacked (a pawn capture always names its file, a pawn never its rank
    // alone: a word beginning with a digit is no move word).
    san_text write(const position& pos, const board_move& move);
    // The same, written into `word` in place (the word is built a character
    // at a time, and a copy of it made at once would wait for those stores).
    void write(const position& pos, const board_move& move, san_text& word);
    // The same without the check mark where it does not decide the form:
    // false when the word still lacks it, which the position after the move
    // then tells (side_to_move_in_check); true when the word is whole. With
    // `may_be_in_check` false the mover's king is known not to be attacked
    // on `pos` (the move before gave no check), which spares a look at the
    // board after the move for most moves.
    bool write_unmarked(const position& pos, const board_move& move, bool may_be_in_check,
                        san_text& word);

  private:
    // write_unmarked for a king's move.
    bool write_king_move(const position& pos, const board_move& move, bool may_be_in_check,
                         san_text& word);
    // write_unmarked for every move, the rare ones included.
    bool write_in_full(const position& pos, const board_move& move, bool may_be_in_check,
                       san_text& word);
    static void put_first_form(san_text& word, piece_kind kind, const board_move& move,
                               bool capture);
    static void put_hinted_form(san_text& word, piece_kind kind, const board_move& move,
                                bool capture, std::uint64_t origins, std::uint64_t rivals);
    bool write_asked(const position& pos, const board_move& move, piece_kind kind,
                     std::uint64_t rivals, bool capture, san_text& word);

    // The record that parse_pgn_move marks when it finds no piece; only its
    // `omitted` flag is used.
    std::unique_ptr<game_record> scratch_;
};

}  // namespace konvert
