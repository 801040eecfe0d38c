// Random games for round trips and cross-checks: playouts from the initial
// position with a seeded generator, the moves stored in the long form the
// SAN parser hands on ("Ng1f3", "Pe7e8Q", castling as "O-O" or "O-O-O").
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "base/line_sink.h"
#include "chess/make_move.h"
#include "chess/move_checks.h"
#include "chess/position.h"
#include "chess/target_list.h"
#include "pgn/game_record.h"

namespace konvert {

// Every move of the side to move that its target lists give, as long forms.
struct long_forms {
    int count = 0;
    std::array<move_text, 400> moves;  // more than any position gives
};

inline void all_long_forms(const position& pos, long_forms& out, std::mt19937& rng) {
    out.count = 0;
    for (int square = 0; square < 64; ++square) {
        target_list targets;
        generate_targets(pos, file_of(square), rank_of(square), targets);
        const auto kind = static_cast<piece_kind>(kind_of(pos.board[square]));
        for (int i = 0; i < targets.count; ++i) {
            const target_entry& e = targets.entries[i];
            move_text text;
            const int file_step = file_of(e.square) - file_of(square);
            if (kind == king && file_of(square) == 5 && (file_step == 2 || file_step == -2)) {
                text = file_step == 2 ? "O-O" : "O-O-O";  // only castling goes two files
            } else {
                text.push_back(piece_letter(kind));
                text.append(square_text(file_of(square), rank_of(square)).view());
                text.append(square_text(file_of(e.square), rank_of(e.square)).view());
                // A promotion to a queen is often written without its letter.
                if (e.promotion != ' ' && (e.promotion != 'Q' || rng() % 2 == 0))
                    text.push_back(e.promotion);
            }
            out.moves[out.count++] = text;
        }
    }
}

// Fills the moves of `game` with a playout of at most `max_length`
// half-moves; it ends early when the side to move has no target at all.
// Mostly moves that keep the mover's king safe, so that games run long.
inline void random_moves(std::mt19937& rng, game_record& game, int max_length) {
    position pos;
    init_position(pos);
    null_sink quiet;
    long_forms choices;
    int played = 0;
    while (played < max_length) {
        all_long_forms(pos, choices, rng);
        if (choices.count == 0)
            break;
        move_text move = choices.moves[rng() % choices.count];
        for (int tries = 0; tries < 8; ++tries) {
            move_text coord = move;
            position probe  = pos;
            san_to_coord(probe, coord, quiet);
            if (!leaves_king_attacked(pos, coord))
                break;
            move = choices.moves[rng() % choices.count];
        }
        game.moves[++played] = move;
        make_san_move(pos, move, quiet);
    }
    game.half_moves = static_cast<std::int16_t>(played);
}

// Header fields over their whole ranges, wrapping values included.
inline void random_header(std::mt19937& rng, game_record& game) {
    constexpr const char* titles[] = {"", "GM", "IGM", "IM", "FM", "NM", "WGM", "WIM", "WFM", "CM"};
    constexpr const char* results[] = {"", "1-0", "0-1", "1/2", " L "};
    const auto text                 = [&](std::size_t max) {
        std::string s;
        const std::size_t n = rng() % (max + 1);
        for (std::size_t i = 0; i < n; ++i)
            s += static_cast<char>(rng() % 4 == 0 ? rng() % 256 : 'a' + rng() % 26);
        return s;
    };
    game.white       = text(25);
    game.black       = text(25);
    game.source      = text(20);
    game.white_elo   = static_cast<std::int16_t>(static_cast<int>(rng() % 12000) - 1000);
    game.black_elo   = static_cast<std::int16_t>(static_cast<int>(rng() % 12000) - 1000);
    game.white_title = titles[rng() % std::size(titles)];
    game.black_title = titles[rng() % std::size(titles)];
    game.result      = results[rng() % std::size(results)];
    game.year        = static_cast<std::int16_t>(1700 + static_cast<int>(rng() % 500));
    game.round       = static_cast<std::int16_t>(static_cast<int>(rng() % 300) - 20);
}

}  // namespace konvert
