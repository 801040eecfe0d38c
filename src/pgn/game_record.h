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
    duplicate,       // a copy of a game written before (with --unique)
};

// The move codes of the game's G30 record, as the encoder writes them while
// the reader plays the moves (the driver binds the two): bits 0 to
// bit_count - 1 of `bytes`, bit p being bit p mod 8 of byte p div 8, and the
// bits above the last one 0. `half_moves` moves are coded; `uncodable` says
// that a move was played that its piece's target list does not hold, and
// nothing behind it is coded.
inline constexpr int max_move_code_bytes = 2 * 255 + 8;  // 255 codes of at most 16 bits

struct move_codes {
    std::int32_t bit_count  = 0;
    std::int16_t half_moves = 0;
    bool uncodable          = false;
    std::array<std::uint8_t, max_move_code_bytes> bytes;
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
    // The moves as coded while they were played.
    move_codes codes;
    bool omitted       = false;
    omit_reason reason = omit_reason::none;
    // Where the game stands in its input, as byte offsets from the input's
    // start: its first tag line (the first line of its move text when it has
    // no tags) and the place behind the last line of its move text; and as
    // line numbers from the reader's first line: that first line, and the
    // line on which the reading found the reason of an omission (a cut line,
    // the word past the word list; -1 for a reason found when playing).
    std::int64_t text_start = -1;
    std::int64_t text_end   = -1;
    std::int64_t start_line = -1;
    std::int64_t fail_line  = -1;
    fixed_text<8> fail_word;  // the word past the word list
    // The tags set up a position (SetUp "1" or a FEN tag), or name a variant
    // other than standard chess: the moves are not played.
    bool set_up            = false;
    bool other_variant     = false;
    std::int32_t bit_count = 0;
    std::array<std::uint8_t, max_game_bytes> game_bytes;  // cells 0..byte_count-1 are valid
};
static_assert(std::is_trivially_copyable_v<game_record>);

// Empties every text and the move codes, zeroes the numbers and clears
// `omitted`; leaves `byte_count`, `moves` and `game_bytes` alone (each game
// writes them before they are read).
void clear_game(game_record& game);

}  // namespace konvert
