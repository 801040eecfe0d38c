// The bit writer: lowest bit first, fields across byte boundaries, stale
// bytes of an earlier record never showing through.
#include "g30/bit_writer.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "support/g30_golden.h"

namespace konvert {
namespace {

struct field {
    int width;
    unsigned value;
};

struct bits_case {
    std::string_view name;
    std::vector<field> fields;
    std::string_view expected;  // the bytes that hold the written bits
};

const bits_case bits_cases[] = {
    {"lowest_bit_first", {{1, 1}, {1, 0}, {1, 1}}, "05"},
    {"field_across_a_byte_boundary", {{5, 0x1F}, {7, 0x55}}, "BF 0A"},
    {"value_wider_than_its_field_keeps_its_low_bits", {{3, 0xFF}}, "07"},
    {"sixteen_bits_spanning_three_bytes", {{3, 0}, {16, 0xABCD}}, "68 5E 05"},
    {"width_zero_writes_nothing", {{0, 1}, {1, 1}}, "01"},
    {"zeros_clear_stale_bits", {{8, 0}, {3, 0}}, "00 00"},
};

class bit_writer_cases : public testing::TestWithParam<bits_case> {};

TEST_P(bit_writer_cases, writes_exact_bytes_over_stale_ones) {
    const bits_case& c = GetParam();
    game_record game;
    game.game_bytes.fill(0xFF);  // what an earlier, longer record left
    game.bit_count = 0;
    bit_writer out(game);
    int width_sum = 0;
    for (const field& f : c.fields) {
        out.write_bits(f.width, f.value);
        width_sum += f.width;
    }
    EXPECT_EQ(out.bit_count(), width_sum);
    const std::vector<std::uint8_t> expected = hex_bytes(c.expected);
    EXPECT_TRUE(same_bytes(expected, {game.game_bytes.data(), expected.size()}));
}

INSTANTIATE_TEST_SUITE_P(bit_writer, bit_writer_cases, testing::ValuesIn(bits_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace konvert
