// The game record: one game on its way from PGN to G30. The driver owns one
// and reuses it for every game; everyone else takes it by reference.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "base/fixed_text.h"

namespace konvert {

inline constexpr int max_half_moves = 400;    // entries 1..400 of `moves`
inline constexpr int max_move_words = 500;    // the word list of one move text
inline constexpr int max_game_bytes = 10001;  // cells of `game_bytes`

// Why a game was omitted; the log and the console say it once.
enum class omit_reason : std::uint8_t {
    none,
    illegal_move,    // no piece can make the SAN move, or the board refused it
    too_many_words,  // more move words than the word list holds
    too_many_moves,  // 256 or more half-moves: the record cannot express them
    cut_line,        // a move-text line longer than the line reader holds
    unencodable,     // the move encoder could not code a stored move
    setup_position,  // the tags set up another start than the initial position
    variant,         // the tags name a variant other than standard chess
};

// What the game reader learnt of a move it played, from the board before the
// move: the encoder codes the move from these numbers instead of replaying
// the game to learn them again.
struct played_move {
    std::uint8_t kind;              // the moving piece's kind (1 pawn ... 6 king)
    std::uint8_t same_kind_before;  // the mover's pieces of that kind on squares before the
                                    // origin in the scan order a1, a2, ..., h8
    std::uint8_t list_count;        // the entries of the moving piece's target list
    std::uint8_t list_place;        // the move's entry among them, from 0
    std::array<std::uint8_t, 8> side_counts;  // the mover's pieces, by kind
};

struct game_record {
    std::int32_t byte_count = 0;
    std::int16_t half_moves = 0;
    fixed_text<25> white;
    fixed_text<25> black;
    fixed_text<20> source;  // event if not empty, else site
    fixed_text<20> event;
    fixed_text<20> site;
    fixed_text<46> players;  // white, " - " and black when black is not empty
    std::int16_t white_elo = 0;
    std::int16_t black_elo = 0;
    fixed_text<3> white_title;
    fixed_text<3> black_title;
    fixed_text<3> result;  // empty, "1-0", "0-1", "1/2" or " L "
    std::int16_t year  = 0;
    std::int16_t round = 0;
    std::array<move_text, max_half_moves + 1> moves;  // entries 1..half_moves are used
    // Entries 1..played_count of `played` hold what the reader learnt of the
    // moves in the same entries of `played_texts`; they describe the game
    // whose first moves are those texts, and only such a game.
    std::array<played_move, max_half_moves + 1> played;
    std::array<move_text, max_half_moves + 1> played_texts;
    std::int16_t played_count = 0;
    bool omitted              = false;
    omit_reason reason        = omit_reason::none;
    // Where the game stands in its input, as byte offsets from the input's
    // start: its first tag line (the first line of its move text when it has
    // no tags), the place behind the last line of its move text, and the
    // line on which the reading found the reason of an omission (a cut line,
    // the word past the word list; -1 for a reason found when playing).
    std::int64_t text_start  = -1;
    std::int64_t text_end    = -1;
    std::int64_t fail_offset = -1;
    fixed_text<8> fail_word;  // the word past the word list
    // The tags set up a position (SetUp "1" or a FEN tag), or name a variant
    // other than standard chess: the moves are not played.
    bool set_up            = false;
    bool other_variant     = false;
    std::int32_t bit_count = 0;
    std::array<std::uint8_t, max_game_bytes> game_bytes;  // cells 0..byte_count-1 are valid
};
static_assert(std::is_trivially_copyable_v<game_record>);

// Empties every text, zeroes the numbers and clears `omitted`; leaves
// `byte_count`, `moves` and `game_bytes` alone (each game writes them before
// they are read).
void clear_game(game_record& game);

}  // namespace konvert
