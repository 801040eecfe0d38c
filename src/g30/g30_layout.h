// The numbers of a G30 game record: the record mark, the flag bits, the
// widths of the header fields, the title and result tables, and the width
// rule of the move codes. The encoder and the decoder both take them from
// here, so the two cannot disagree.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace konvert {

inline constexpr std::uint8_t g30_record_mark = 0x80;  // byte 0 of every record
inline constexpr int g30_header_bytes         = 4;     // mark, two flag bytes, half-move count
inline constexpr std::int32_t g30_header_bits = g30_header_bytes * 8;

// Flag byte 1 (byte 1 of the record): which header fields follow.
inline constexpr std::uint8_t flag_white       = 0x01;
inline constexpr std::uint8_t flag_black       = 0x02;
inline constexpr std::uint8_t flag_white_elo   = 0x04;
inline constexpr std::uint8_t flag_black_elo   = 0x08;
inline constexpr std::uint8_t flag_white_title = 0x10;
inline constexpr std::uint8_t flag_black_title = 0x20;
inline constexpr std::uint8_t flag_source      = 0x40;
inline constexpr std::uint8_t flags1_reserved  = 0x80;  // never set

// Flag byte 2 (byte 2 of the record).
inline constexpr std::uint8_t flag_result     = 0x08;
inline constexpr std::uint8_t flag_year       = 0x10;
inline constexpr std::uint8_t flag_round      = 0x20;
inline constexpr std::uint8_t flags2_reserved = 0xC7;  // never set

// Byte 3 holds the half-move count modulo 256; counts of 128 and more put a
// 7-bit extension holding 1 in front of the header fields. Neither can tell
// 300 from 44, so a record holds at most 255 half-moves.
inline constexpr int extension_from        = 128;
inline constexpr int extension_width       = 7;
inline constexpr int extension_value       = 1;
inline constexpr int max_record_half_moves = 255;

// Header field widths in bits.
inline constexpr int char_width   = 7;  // a text character: its code AND 0x7F; 0 ends the text
inline constexpr int elo_width    = 13;
inline constexpr int title_width  = 4;
inline constexpr int year_width   = 8;  // year - 1800
inline constexpr int result_width = 4;
inline constexpr int round_width  = 7;

inline constexpr std::uint8_t char_mask = 0x7F;
inline constexpr std::int16_t year_base = 1800;

// A character whose low 7 bits are all 0 (codes 0 and 128) would read as the
// terminator and shift every later field, so texts are stored without them;
// a text made only of such characters is left out like an empty one.
constexpr bool stored_char(char c) {
    return (static_cast<unsigned char>(c) & char_mask) != 0;
}
constexpr bool has_stored_chars(std::string_view text) {
    for (const char c : text)
        if (stored_char(c))
            return true;
    return false;
}

// Titles and results are stored as the slot (1-based, 4 characters each) of
// their first occurrence in these tables; a text found nowhere is left out.
inline constexpr std::string_view title_table  = "IGM IM  FM  NM  WGM WIM WFM ";
inline constexpr std::string_view result_table = "1-0 1/2 0-1  L ";
inline constexpr int table_slot                = 4;

// The code of `text` in one of the tables, 0 when it is empty or not there.
// Any text found takes the slot of its first occurrence: "GM" gives 1 like
// "IGM", "M" gives 1 and "W" gives 5.
constexpr int table_code(std::string_view table, std::string_view text) {
    if (text.empty())
        return 0;
    const std::size_t p = table.find(text);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) / table_slot + 1;
}

// The texts of the codes, as a reader shows them (index 0: no code).
inline constexpr std::array<std::string_view, 8> title_names  = {"",   "IGM", "IM",  "FM",
                                                                 "NM", "WGM", "WIM", "WFM"};
inline constexpr std::array<std::string_view, 5> result_names = {"", "1-0", "1/2", "0-1", " L "};
inline constexpr int title_codes  = static_cast<int>(title_names.size()) - 1;
inline constexpr int result_codes = static_cast<int>(result_names.size()) - 1;

// The smallest w >= 0 with 2 to the power w >= count: the width of a piece
// number among `count` pieces or of a place in a list of `count` entries.
// Without a branch (lists of one entry are common, so a branch would often go
// the other way): the width of count - 1, or 0, found as the width of twice
// that plus one, less one, which never asks for the width of zero.
constexpr int code_width(int count) {
    const auto below = static_cast<unsigned>(count > 1 ? count - 1 : 0);
    return std::bit_width(below << 1 | 1u) - 1;
}

// A move code takes at most 4 + 5 bits (16 pieces, 27 targets) and the header
// fields at most 571 bits, so a record of 255 half-moves is at most 363 bytes
// long, far below the cells of `game_bytes`.
inline constexpr int max_g30_record_bytes = 363;

}  // namespace konvert
