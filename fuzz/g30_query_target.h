// Fuzz entry point: the query texts of g30dump on arbitrary bytes. The first
// byte chooses the reader (even: a FEN, odd: moves), the rest is the text. A
// text is refused with a message naming its option, or it gives a possible
// board (one king a side, no pawn on the first or last rank, the counts
// those of the squares) or moves that each play in their place.
#pragma once

#include <string>
#include <string_view>

#include "chess/board_bits.h"
#include "chess/make_move.h"
#include "chess/target_list.h"
#include "dump/position_search.h"
#include "fuzz_support.h"

namespace konvert::fuzz {

inline fuzz_result check_g30_query(fuzz_bytes bytes) {
    fuzz_result result;
    if (bytes.empty())
        return result;
    const bool fen = bytes[0] % 2 == 0;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data() + 1), bytes.size() - 1);
    static position_query query;
    query = position_query{};
    std::string error;
    const bool read = fen ? parse_fen(text, query, error) : parse_moves(text, query, error);
    if (!read) {
        result.check(error.starts_with(fen ? "--fen" : "--moves"),
                     "a refused query whose message does not name its option");
        return result;
    }
    result.check(error.empty(), "a query read with a message");
    if (fen) {
        const target_board& t  = query.target;
        std::uint64_t occupied = 0;
        for (int cell = 0; cell < 16; ++cell) {
            const auto c = static_cast<std::size_t>(cell);
            result.check(count_bits(t.of_cell[c]) == t.count[c], "a count that is not its squares");
            result.check((occupied & t.of_cell[c]) == 0, "a square with two pieces");
            occupied |= t.of_cell[c];
        }
        result.check(occupied == t.occupied, "the occupied squares are not the pieces'");
        for (const bool black : {false, true}) {
            result.check(t.count[make_cell(king, black)] == 1, "a side without exactly one king");
            result.check((t.of_cell[make_cell(pawn, black)] & 0x8181818181818181u) == 0,
                         "a pawn on the first or last rank");
        }
        return result;
    }
    result.check(query.move_count >= 1 && query.move_count <= 255, "a move count out of range");
    position pos;
    init_position(pos);
    for (int i = 1; i <= query.move_count && result.ok(); ++i) {
        const board_move& move = query.moves[static_cast<std::size_t>(i)];
        int count              = 0;
        result.check(target_place(pos, move.from, move.to, move.promotion, count) >= 0,
                     "a move that its piece's target list does not hold");
        const std::uint8_t cell = pos.board[static_cast<std::size_t>(move.from)];
        result.check(cell != 0 && is_black(cell) != pos.white_to_move,
                     "a move of the side not to move");
        make_move(pos, move);
    }
    return result;
}

}  // namespace konvert::fuzz
