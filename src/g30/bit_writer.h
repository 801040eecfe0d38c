// The bit writer: appends fields to the game record's bytes, least
// significant bit first, each byte filled from its bit 0 upward.
#pragma once

#include <cassert>
#include <cstdint>
#include <string_view>

#include "g30/g30_layout.h"
#include "pgn/game_record.h"

namespace konvert {

// Writes at the record's `bit_count` into its `game_bytes`. Every byte is
// zeroed when its first bit is written (or before), so bytes of an earlier,
// longer record never show through; the bits above `bit_count` in the
// current byte stay 0.
class bit_writer {
  public:
    explicit bit_writer(game_record& game) : game_(game) {}

    void write_bit(int bit) { write_bits(1, bit != 0 ? 1u : 0u); }

    // Appends the low `width` bits of `value` (width 0 to 16; 0 appends nothing).
    void write_bits(int width, unsigned value) {
        assert(width >= 0 && width <= 16);
        if (width == 0)
            return;
        std::int32_t& bits = game_.bit_count;
        // No record comes near the end of the cells: see max_g30_record_bytes.
        assert((bits + width - 1) / 8 < max_game_bytes);
        // The field covers at most three bytes: the rest of the current one
        // (whose bits below j are kept) and up to two fresh ones.
        const auto at          = static_cast<std::uint32_t>(bits);  // never negative
        const unsigned j       = at % 8;
        const unsigned field   = (1u << width) - 1;
        const unsigned shifted = (value & field) << j;
        std::uint8_t* cell     = &game_.game_bytes[at / 8];
        const unsigned kept    = j == 0 ? 0u : cell[0] & ~(field << j);
        cell[0]                = static_cast<std::uint8_t>(kept | (shifted & 0xFF));
        if (at / 8 + 2 < static_cast<unsigned>(max_game_bytes)) {
            // Both following bytes are stored whether or not the field
            // reaches them: a byte not reached is zeroed early, as its first
            // bit would zero it, and no guess is made.
            cell[1] = static_cast<std::uint8_t>(shifted >> 8);
            cell[2] = static_cast<std::uint8_t>(shifted >> 16);
        } else {
            if (j + static_cast<unsigned>(width) > 8)
                cell[1] = static_cast<std::uint8_t>(shifted >> 8);
            if (j + static_cast<unsigned>(width) > 16)
                cell[2] = static_cast<std::uint8_t>(shifted >> 16);
        }
        bits += width;
    }

    // A text field: 7 bits per character, then 7 zero bits. Characters that
    // would read as the terminator are left out; the caller writes the field
    // only when has_stored_chars(text).
    void write_text(std::string_view text) {
        for (const char c : text)
            if (stored_char(c))
                write_bits(char_width, static_cast<unsigned char>(c) & char_mask);
        write_bits(char_width, 0);
    }

    std::int32_t bit_count() const { return game_.bit_count; }

  private:
    game_record& game_;
};

}  // namespace konvert
