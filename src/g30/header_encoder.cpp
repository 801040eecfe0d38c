// The header of a G30 game record: the four header bytes and the optional
// header fields, in the order that g30_encoder.h lays out.
#include <cstring>

#include "g30/bit_writer.h"
#include "g30/g30_encoder.h"
#include "g30/g30_layout.h"

namespace konvert {

namespace {

// The fields are signed 16-bit; a value wider than its field keeps its low bits.
unsigned low_bits(std::int16_t value) {
    return static_cast<std::uint16_t>(value);
}

// The flags of the first and the second flag byte.
struct header_flags {
    std::uint8_t first  = 0;
    std::uint8_t second = 0;
};

// Writes the optional header fields that the game has, in their order, and
// returns their flags.
header_flags write_optional_fields(bit_writer& out, const game_record& game) {
    header_flags flags;
    if (game.half_moves >= extension_from)
        out.write_bits(extension_width, extension_value);
    if (has_stored_chars(game.white)) {
        out.write_text(game.white);
        flags.first |= flag_white;
    }
    if (has_stored_chars(game.black)) {
        out.write_text(game.black);
        flags.first |= flag_black;
    }
    if (game.white_elo > 0) {
        out.write_bits(elo_width, low_bits(game.white_elo));
        flags.first |= flag_white_elo;
    }
    if (game.black_elo > 0) {
        out.write_bits(elo_width, low_bits(game.black_elo));
        flags.first |= flag_black_elo;
    }
    if (const int code = table_code(title_table, game.white_title); code != 0) {
        out.write_bits(title_width, static_cast<unsigned>(code));
        flags.first |= flag_white_title;
    }
    if (const int code = table_code(title_table, game.black_title); code != 0) {
        out.write_bits(title_width, static_cast<unsigned>(code));
        flags.first |= flag_black_title;
    }
    if (has_stored_chars(game.source)) {
        out.write_text(game.source);
        flags.first |= flag_source;
    }
    if (game.year > year_base) {
        out.write_bits(year_width, low_bits(static_cast<std::int16_t>(game.year - year_base)));
        flags.second |= flag_year;
    }
    if (const int code = table_code(result_table, game.result); code != 0) {
        out.write_bits(result_width, static_cast<unsigned>(code));
        flags.second |= flag_result;
    }
    if (game.round > 0) {
        out.write_bits(round_width, low_bits(game.round));
        flags.second |= flag_round;
    }
    return flags;
}

// The move codes, written as the game was played, follow from the byte
// boundary on; their last byte holds 0 above the last bit. False when the
// game's moves could not be coded.
bool append_move_codes(game_record& game, bit_writer& out, line_sink& sink) {
    if (const int j = out.bit_count() % 8; j != 0)
        out.write_bits(8 - j, 0);
    const move_codes& codes = game.codes;
    if (codes.uncodable) {
        sink.write_line("Error in write_g30_move!!!");
        return false;
    }
    if (codes.half_moves != game.half_moves)
        return false;  // defensive: the moves were not coded as they were played
    const auto start = static_cast<std::size_t>(out.bit_count() / 8);
    std::memcpy(game.game_bytes.data() + start, codes.bytes.data(),
                static_cast<std::size_t>((codes.bit_count + 7) / 8));
    game.bit_count  = out.bit_count() + codes.bit_count;
    game.byte_count = (game.bit_count + 7) / 8;
    return true;
}

}  // namespace

bool write_g30_game(game_record& game, line_sink& sink) {
    // Defensive: the game reader omits games of 256 or more half-moves, so
    // only a record filled by other code reaches this.
    if (game.half_moves < 0 || game.half_moves > max_record_half_moves)
        return false;

    game.bit_count = g30_header_bits;
    bit_writer out(game);
    const header_flags flags = write_optional_fields(out, game);
    game.game_bytes[0]       = g30_record_mark;
    game.game_bytes[1]       = flags.first;
    game.game_bytes[2]       = flags.second;
    game.game_bytes[3]       = static_cast<std::uint8_t>(game.half_moves & 0xFF);
    return append_move_codes(game, out, sink);
}

}  // namespace konvert
