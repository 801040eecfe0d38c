// The position search of a g30dump query: the games that reach a position
// given as FEN (the board and the side to move, at any ply) and the games
// that begin with given moves. The search follows the decoder's replay and
// ends it as soon as the game has matched, or can no longer match.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "chess/board_bits.h"
#include "chess/board_move.h"
#include "g30/g30_decoder.h"

namespace konvert {

// The board a FEN names, as the sets of squares of each cell, with the
// counts the search prunes by.
struct target_board {
    std::array<std::uint64_t, 16> of_cell{};
    std::array<std::uint8_t, 16> count{};
    std::uint64_t occupied = 0;
    int side               = -1;  // 0: White to move, 1: Black, -1: either (no side given)
};

struct position_query {
    bool fen_given = false;
    target_board target;
    bool target_is_initial = false;  // every game stands there at ply 0
    // The moves a game begins with, entries 1..move_count, as the decoder
    // gives them.
    int move_count = 0;
    std::array<board_move, 256> moves{};

    bool active() const { return fen_given || move_count > 0; }
};

// Parses a FEN: the board (required), then optionally the side to move, the
// castling and en passant fields and the two counters, each checked for its
// form; castling and en passant are not compared. False with `error` set
// when it cannot be read or names an impossible board (a side without
// exactly one king, more than 16 pieces or 8 pawns of a side, a pawn on the
// first or last rank).
bool parse_fen(std::string_view fen, position_query& query, std::string& error);

// Parses moves from the initial position, separated by blanks: SAN as the PGN
// reader takes it ("e4 e5 Nf3", "O-O", "exd5", "e8=Q") or coordinate moves
// ("e2e4", "e7e8q"); move numbers ("1.", "12...") are skipped. False with
// `error` set on a move that does not play in its place.
bool parse_moves(std::string_view moves, position_query& query, std::string& error);

// Told of each move by the decoder; one per thread, started for each game.
class position_search final : public g30_move_observer {
  public:
    explicit position_search(const position_query& query) : query_(query) {}

    // Before the replay of a game. True when the game is settled without
    // one: the searched position is the initial one and no moves are asked.
    bool start();
    void before_move(const position& pos, const board_sets& sets, const board_move& move,
                     int i) override;
    bool after_move(const position& pos, const board_sets& sets, int i) override;

    // After the replay (which the search may have stopped): whether the game
    // matches, and the ply of the match (the ply where the position stands,
    // else the last of the moves asked).
    bool matched() const { return matched_; }
    int match_ply() const { return match_ply_; }

  private:
    bool stands_on_target(const position& pos, const board_sets& sets) const;
    bool target_out_of_reach(const board_sets& sets) const;

    const position_query& query_;
    bool moves_agree_ = true;
    int fen_ply_      = -1;
    bool matched_     = false;
    int match_ply_    = -1;
};

}  // namespace konvert
