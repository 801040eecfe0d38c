// The n-th square of a set: the plain form against a walk over the bits, on
// sets chosen for their edges (one square, the corners, full bytes, the
// whole board) and on random ones, every n of each; the deposit form, where
// the processor has it, against the plain one on the same sets.
#include "chess/nth_square.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace konvert {
namespace {

int walked(std::uint64_t squares, int n) {
    for (int square = 0; square < 64; ++square)
        if ((squares >> square & 1) != 0 && n-- == 0)
            return square;
    return -1;
}

struct set_case {
    std::string_view name;
    std::uint64_t squares;
};

const set_case set_cases[] = {
    {"a1_alone", 0x1},
    {"h8_alone", 0x8000000000000000u},
    {"corners", 0x8100000000000081u},
    {"first_byte_full", 0xFF},
    {"last_byte_full", 0xFF00000000000000u},
    {"every_other_byte", 0xFF00FF00FF00FF00u},
    {"alternate_bits", 0xAAAAAAAAAAAAAAAAu},
    {"whole_board", ~std::uint64_t{0}},
    {"initial_white_pieces", 0x0303030303030303u},
    {"one_in_the_middle_byte", 0x0000001000000000u},
};

// Random sets of every density, and the cases above.
std::vector<std::uint64_t> sets_to_try() {
    std::vector<std::uint64_t> sets;
    for (const set_case& c : set_cases)
        sets.push_back(c.squares);
    std::mt19937_64 rng(7);
    for (int i = 0; i < 3000; ++i) {
        std::uint64_t s = rng();
        for (int thin = i % 4; thin > 0; --thin)
            s &= rng();
        sets.push_back(s != 0 ? s : 1);
    }
    return sets;
}

class nth_square_sets : public testing::TestWithParam<set_case> {};

TEST_P(nth_square_sets, the_plain_form_finds_every_square_in_order) {
    const std::uint64_t squares = GetParam().squares;
    for (int n = 0; n < std::popcount(squares); ++n)
        EXPECT_EQ(nth_square_plain(squares, n), walked(squares, n)) << "n " << n;
}

INSTANTIATE_TEST_SUITE_P(nth_square, nth_square_sets, testing::ValuesIn(set_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(nth_square, the_plain_form_on_random_sets) {
    for (const std::uint64_t squares : sets_to_try())
        for (int n = 0; n < std::popcount(squares); ++n)
            ASSERT_EQ(nth_square_plain(squares, n), walked(squares, n))
                << std::hex << squares << std::dec << " n " << n;
}

TEST(nth_square, the_deposit_form_agrees_with_the_plain_one) {
#if defined(KONVERT_BIT_DEPOSIT)
    if (!__builtin_cpu_supports("bmi2"))
        GTEST_SKIP() << "the processor has no deposit instruction";
    for (const std::uint64_t squares : sets_to_try())
        for (int n = 0; n < std::popcount(squares); ++n)
            ASSERT_EQ(nth_square_deposit(squares, n), nth_square_plain(squares, n))
                << std::hex << squares << std::dec << " n " << n;
#else
    GTEST_SKIP() << "this build has no deposit form";
#endif
}

}  // namespace
}  // namespace konvert
