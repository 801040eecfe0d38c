// Byte-exact comparison of G30 records with goldens typed in as hex, the
// bits of a record as text, and decoder statuses printed as text, for tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "g30/g30_decoder.h"
#include "pgn/game_record.h"

namespace konvert {

// Statuses print as their text in test failures.
inline void PrintTo(g30_status status, std::ostream* os) {
    *os << g30_status_text(status);
}

// "80 15 38" -> {0x80, 0x15, 0x38}; blanks are ignored. A character that is
// not a hex digit fails the calling test.
inline std::vector<std::uint8_t> hex_bytes(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    int nibbles    = 0;
    unsigned value = 0;
    for (const char c : hex) {
        if (c == ' ')
            continue;
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else
            ADD_FAILURE() << "not a hex digit: '" << c << "' in \"" << hex << "\"";
        value = value << 4 | digit;
        if (++nibbles == 2) {
            bytes.push_back(static_cast<std::uint8_t>(value));
            nibbles = 0;
            value   = 0;
        }
    }
    if (nibbles != 0)
        ADD_FAILURE() << "odd number of hex digits in \"" << hex << "\"";
    return bytes;
}

inline std::string hex_text(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : bytes) {
        if (!text.empty())
            text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Equal bytes, or a message naming the first differing offset with a few
// bytes of both sides around it.
inline testing::AssertionResult same_bytes(std::span<const std::uint8_t> expected,
                                           std::span<const std::uint8_t> actual) {
    std::size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i])
        ++i;
    if (i == expected.size() && i == actual.size())
        return testing::AssertionSuccess();
    const std::size_t from = i < 4 ? 0 : i - 4;
    const auto window      = [&](std::span<const std::uint8_t> b) {
        const std::size_t start = from < b.size() ? from : b.size();
        const std::size_t n     = b.size() - start < 12 ? b.size() - start : 12;
        return hex_text(b.subspan(start, n));
    };
    return testing::AssertionFailure()
           << "first difference at offset " << i << " (sizes " << expected.size() << " and "
           << actual.size() << "); from offset " << from << ":\n  expected " << window(expected)
           << "\n  actual   " << window(actual);
}

// The record that write_g30_game left in `game`.
inline std::span<const std::uint8_t> record_of(const game_record& game) {
    return {game.game_bytes.data(), static_cast<std::size_t>(game.byte_count)};
}

// Bits [from, to) of the record as "0" and "1", in stream order.
inline std::string bits_text(const game_record& game, std::int32_t from, std::int32_t to) {
    std::string text;
    for (std::int32_t p = from; p < to; ++p)
        text += (game.game_bytes[static_cast<std::size_t>(p / 8)] >> (p % 8) & 1) != 0 ? '1' : '0';
    return text;
}

}  // namespace konvert
