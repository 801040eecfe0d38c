// Encoding one accepted game as a G30 game record in `game_bytes`.
#pragma once

#include "base/line_sink.h"
#include "pgn/game_record.h"

namespace konvert {

// The G30 game record. Bit p is bit p mod 8 (bit 0 the lowest) of byte
// p div 8; a field of width w holds the low w bits of its value, lowest first.
//
//   byte 0   0x80
//   byte 1   flags: 0x01 white  0x02 black  0x04 white_elo  0x08 black_elo
//                   0x10 white_title  0x20 black_title  0x40 source  (0x80 never)
//   byte 2   flags: 0x08 result  0x10 year  0x20 round  (0xC7 never)
//   byte 3   half_moves mod 256
//
//   then from bit 32, each field only when present, in this order:
//
//   field          width   present when                 value
//   extension      7       half_moves >= 128            1
//   white          text    white has a stored char      characters, then 7 zero bits
//   black          text    black has a stored char
//   white_elo      13      white_elo > 0                white_elo
//   black_elo      13      black_elo > 0                black_elo
//   white_title    4       found in the title table     1..7 (IGM IM FM NM WGM WIM WFM)
//   black_title    4       found in the title table
//   source         text    source has a stored char
//   year           8       year > 1800                  year - 1800
//   result         4       found in the result table    1..4 (1-0 1/2 0-1 " L ")
//   round          7       round > 0                    round
//
//   zero bits up to the next byte, then one move code per half-move:
//   the piece number in code_width(c) bits, then the place in the piece's
//   target list in code_width(N) bits, one bit shorter with the escape (see
//   move_encoder.h). The record ends with the byte holding its last bit; the
//   bits above it are 0.
//
// A text character takes 7 bits (its code AND 0x7F); characters whose low
// 7 bits are 0 are left out, and a text left without characters is absent.
// The year comes before the result although its flag bit is the higher one.
//
// Writes the four header bytes, the header fields, the fill bits and the move
// codes that were written as the game was played (`game.codes`, see
// move_coder); sets `bit_count`, `game_bytes` and `byte_count`. Returns false
// when a move played could not be coded ("Error in write_g30_move!!!" goes
// to `sink`); the record must then not be written. Also false, with no line,
// for a half-move count outside 0..255, which the record cannot express (the
// game reader omits longer games before this), and for codes of another
// number of moves than the game's.
[[nodiscard]] bool write_g30_game(game_record& game, line_sink& sink);

}  // namespace konvert
