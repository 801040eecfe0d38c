// The rules of movement: the square test and the target list of a piece.
// The order of the entries, and whether an entry is there at all, are part of
// the G30 format: a move is stored as its place in this list.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/fixed_text.h"
#include "chess/board_bits.h"
#include "chess/position.h"
#include "chess/target_order.h"

namespace konvert {

// One entry of a target list: the target square and, for a promotion entry,
// its letter ('Q', 'R', 'B', 'N'); ' ' for an ordinary entry.
struct target_entry {
    std::uint8_t square;  // square_index
    char promotion;
};

// The entries of one piece's target list, in the list's order. The longest
// list is a queen's with 27 targets.
struct target_list {
    int count = 0;
    std::array<target_entry, 28> entries;
};

// The square test: latch clear, all four numbers in 1..8, the destination's
// colour differs from the origin's, the origin is not empty.
bool test_squares(const position& pos, std::int16_t from_file, std::int16_t from_rank,
                  std::int16_t to_file, std::int16_t to_rank);

// The entries of the target list of the piece on (file, rank); no entries
// exactly when `list_targets` answers the empty text.
void generate_targets(const position& pos, int file, int rank, target_list& out);

// The squares holding `cell` whose target lists hold the square `to`, one bit
// per square (bit square_index): the origins from which that piece can move
// there. The same answer as generating the list of every such piece and
// looking for `to` in it, found from `to` outwards instead.
std::uint64_t origins_reaching(const position& pos, std::uint8_t cell, int to);

// The place (from 0) of the entry for `to` with the promotion letter
// `promotion` (' ' for an ordinary entry) in the target list of the piece on
// `from`, -1 when the list does not hold it; `count` receives the number of
// entries. The same answers as generate_targets and a search of its
// entries, without writing the list.
int target_place(const position& pos, int from, int to, char promotion, int& count);

// The entries of the list of the piece on `from` as the groups they come
// in: their number, and then any entry by its place (entry_groups::at),
// without writing the list: a stored place read back, as the decoder reads
// it with the piece's kind known.
void look_up_targets(const position& pos, int from, target_order::entry_groups& out);

// The target list text, e.g. "Ng1-f3 h3 ", or the empty text.
text255 list_targets(const position& pos, std::string_view square);

}  // namespace konvert
