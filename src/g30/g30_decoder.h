// Reading one G30 game record back: the header fields and the moves, found
// by replaying the move codes on a board from the initial position. Every
// structural problem is reported as a status; nothing is read past the end.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/fixed_text.h"
#include "chess/board_bits.h"
#include "chess/board_move.h"
#include "chess/position.h"

namespace konvert {

enum class g30_status : std::uint8_t {
    ok,
    too_short,       // fewer bytes than the four header bytes
    no_record_mark,  // byte 0 is not 0x80
    reserved_flags,  // a flag bit that is never set is set
    bad_extension,   // the half-move extension does not hold 1
    field_past_end,  // a header field runs past the end of the record
    text_too_long,   // a text field of more than 255 characters
    empty_text,      // a text field whose flag is set, without a character
    unknown_code,    // a title or result code that its table does not have
    nonzero_fill,    // a fill bit (before the moves or after the last one) is not 0
    moves_past_end,  // the move section runs past the end of the record
    no_such_piece,   // a piece value that names none of the mover's pieces
    no_such_target,  // a target value past the end of the piece's target list
    trailing_bytes,  // whole bytes behind the byte that holds the last bit
    stopped,         // the observer ended the replay early: no problem, the rest is unread
};

// A short description of a status, for reports ("a header field runs past
// the end of the record").
std::string_view g30_status_text(g30_status status);

// A record as stored. Numbers are the stored values (the low bits of what
// was encoded); a field is present when its flag bit is set.
struct g30_game {
    std::uint8_t flags1 = 0;
    std::uint8_t flags2 = 0;
    int half_moves      = 0;  // byte 3; the extension says it is 128 or more
    text255 white;
    text255 black;
    text255 source;
    std::int16_t white_elo   = 0;
    std::int16_t black_elo   = 0;
    std::uint8_t white_title = 0;  // code 1..7, title_names[code] is its text; 0 when absent
    std::uint8_t black_title = 0;
    std::int16_t year        = 0;  // 1800 + the stored value; 0 when absent
    std::uint8_t result      = 0;  // code 1..4, result_names[code] is its text; 0 when absent
    std::int16_t round       = 0;
    // The moves as coordinate texts ("Pe2e4", "Ke1g1", "Pe7e8Q"), entries
    // 1..moves_decoded; all half_moves of them when the status is ok.
    int moves_decoded = 0;
    std::array<move_text, 256> moves;
    std::int32_t bit_offset =
        0;  // where decoding stopped: the bit after the record, or the problem
};

// Told of each move as the replay makes it, for work that needs the
// positions of the game (writing the moves as SAN).
class g30_move_observer {
  public:
    // Half-move i (from 1), read from the record, is about to be made on
    // `pos`, whose sets of squares are `sets`.
    virtual void before_move(const position& pos, const board_sets& sets, const board_move& move,
                             int i) = 0;
    // Half-move i has been made: `pos` and `sets` are the position after
    // it. False ends the replay there (status `stopped`), for a search that
    // has seen what it needs of the game.
    virtual bool after_move(const position& pos, const board_sets& sets, int i) {
        static_cast<void>(pos);
        static_cast<void>(sets);
        static_cast<void>(i);
        return true;
    }

  protected:
    ~g30_move_observer() = default;
};

// The byte of the record where a decoding problem lies: the header byte for
// the problems of the four header bytes, else the byte where decoding stopped.
std::int64_t g30_problem_byte(g30_status status, const g30_game& game);

// Decodes the record held in `bytes` (exactly one record: its length comes
// from the index). On a problem the fields and moves read before it are kept.
// Every field of `out` is set anew, but the move texts past moves_decoded,
// which keep what they held.
[[nodiscard]] g30_status decode_g30_record(std::span<const std::uint8_t> bytes, g30_game& out,
                                           g30_move_observer* observer = nullptr);

// The same in two steps, for a scan that looks at the header fields before
// it decides to replay the moves: the header alone (the four bytes, the
// fields and their fill bits; `out.bit_offset` is then the first bit of the
// moves), and then, on the same `out`, the moves.
[[nodiscard]] g30_status decode_g30_header(std::span<const std::uint8_t> bytes, g30_game& out);
[[nodiscard]] g30_status decode_g30_moves(std::span<const std::uint8_t> bytes, g30_game& out,
                                          g30_move_observer* observer = nullptr);

}  // namespace konvert
