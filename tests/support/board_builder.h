// Positions from a short piece list, for tests: board_from("WKe1 WRh1 BKe8").
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "chess/position.h"

namespace konvert {

// The initial position as a piece list, in the order of pieces_of.
inline constexpr std::string_view start_pieces =
    "WRa1 WPa2 BPa7 BRa8 WNb1 WPb2 BPb7 BNb8 WBc1 WPc2 BPc7 BBc8 WQd1 WPd2 BPd7 BQd8 "
    "WKe1 WPe2 BPe7 BKe8 WBf1 WPf2 BPf7 BBf8 WNg1 WPg2 BPg7 BNg8 WRh1 WPh2 BPh7 BRh8";

// A position holding the listed pieces on an otherwise empty board. Each word
// is a colour ("W", "B"), a piece letter and a square: "WKe1", "BPd7". An
// unreadable word fails the calling test. The latch is clear.
inline position board_from(std::string_view pieces, bool white_to_move = true,
                           std::string_view last_move = "", std::uint16_t move_count = 0) {
    position pos{};
    pos.white_to_move = white_to_move;
    pos.illegal       = false;
    pos.move_count    = move_count;
    pos.last_move     = last_move;
    while (!pieces.empty()) {
        const auto blank         = pieces.find(' ');
        const std::string_view w = pieces.substr(0, blank);
        pieces                   = blank == std::string_view::npos ? "" : pieces.substr(blank + 1);
        if (w.empty())
            continue;
        const bool readable = w.size() == 4 && (w[0] == 'W' || w[0] == 'B')
                              && kind_from_letter(w[1]) != no_piece
                              && on_board(w[2] - 'a' + 1, w[3] - '0');
        if (!readable) {
            ADD_FAILURE() << "unreadable piece word \"" << w << "\"";
            continue;
        }
        set_cell(pos, w[2] - 'a' + 1, w[3] - '0', w.substr(0, 2));
    }
    return pos;
}

// The pieces of a position as board_from reads them, in the order a1, a2,
// ..., a8, b1, ..., h8.
inline std::string pieces_of(const position& pos) {
    std::string text;
    for (int file = 1; file <= 8; ++file) {
        for (int rank = 1; rank <= 8; ++rank) {
            if (cell_colour(pos, file, rank) == '.')
                continue;
            if (!text.empty())
                text += ' ';
            text += cell_colour(pos, file, rank);
            text += cell_piece(pos, file, rank);
            text += static_cast<char>('a' - 1 + file);
            text += static_cast<char>('0' + rank);
        }
    }
    return text;
}

// A position in full, for failure messages.
inline std::string describe(const position& pos) {
    return "pieces \"" + pieces_of(pos) + "\", " + (pos.white_to_move ? "white" : "black")
           + " to move, last move \"" + std::string(pos.last_move.view()) + "\", move_count "
           + std::to_string(pos.move_count) + (pos.illegal ? ", illegal" : "");
}

}  // namespace konvert
