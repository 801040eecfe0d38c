// Fuzz entry point: the G30 decoder on arbitrary bytes as one game record.
// It reports a problem or decodes, never reads past the end, and a record it
// accepts is the one record of its game: its moves, coded as the decoder
// makes them, and its header encoded again give the same bytes.
#pragma once

#include <algorithm>
#include <string>

#include "fuzz_support.h"
#include "g30/g30_encoder.h"
#include "g30/move_encoder.h"

namespace konvert::fuzz {

namespace detail {

// The decoded record as a game record, false when a text is longer than the
// game record holds (such a record cannot come from the reader). A stored 0
// with its flag set comes from a value that wrapped: the smallest such value.
inline bool as_game_record(const g30_game& g, game_record& game) {
    clear_game(game);
    if (g.white.size() > game.white.capacity || g.black.size() > game.black.capacity
        || g.source.size() > game.source.capacity)
        return false;
    game.white       = g.white.view();
    game.black       = g.black.view();
    game.source      = g.source.view();
    game.white_elo   = (g.flags1 & flag_white_elo) == 0 ? 0 : g.white_elo == 0 ? 8192 : g.white_elo;
    game.black_elo   = (g.flags1 & flag_black_elo) == 0 ? 0 : g.black_elo == 0 ? 8192 : g.black_elo;
    game.white_title = title_names[g.white_title];
    game.black_title = title_names[g.black_title];
    game.year        = (g.flags2 & flag_year) == 0 ? 0 : g.year == year_base ? 2056 : g.year;
    game.result      = result_names[g.result];
    game.round       = (g.flags2 & flag_round) == 0 ? 0 : g.round == 0 ? 128 : g.round;
    game.half_moves  = static_cast<std::int16_t>(g.half_moves);
    for (int i = 1; i <= g.half_moves; ++i)
        game.moves[static_cast<std::size_t>(i)] = g.moves[static_cast<std::size_t>(i)];
    return true;
}

// Codes each move the decoder makes, as the game reader's moves are coded.
class coding_observer final : public g30_move_observer {
  public:
    explicit coding_observer(move_codes& codes) : coder_(codes) {}
    void before_move(const position& pos, const board_sets& /*sets*/, const board_move& move,
                     int i) override {
        coder_.before_move(pos, move, i);
    }

  private:
    move_coder coder_;
};

}  // namespace detail

inline fuzz_result check_g30_decoder(fuzz_bytes bytes) {
    fuzz_result result;
    static g30_game g;
    static move_codes codes;
    detail::coding_observer coding(codes);
    const g30_status status = decode_g30_record(bytes, g, &coding);
    result.check(g.bit_offset >= 0 && g.bit_offset <= static_cast<std::int64_t>(bytes.size()) * 8,
                 "decoding stopped outside the record");
    result.check(g.moves_decoded >= 0 && g.moves_decoded <= g.half_moves,
                 "more moves decoded than the record holds");
    if (status != g30_status::ok || !result.ok())
        return result;
    result.check(g.moves_decoded == g.half_moves, "a record decoded without all its moves");

    static game_record game;
    if (!detail::as_game_record(g, game))
        return result;
    game.codes = codes;
    null_sink quiet;
    if (!write_g30_game(game, quiet)) {
        result.fail("the moves of a decoded record do not encode");
        return result;
    }
    const std::span<const std::uint8_t> again(game.game_bytes.data(),
                                              static_cast<std::size_t>(game.byte_count));
    result.check(std::equal(bytes.begin(), bytes.end(), again.begin(), again.end()),
                 "a decoded record encodes to other bytes");
    return result;
}

}  // namespace konvert::fuzz
