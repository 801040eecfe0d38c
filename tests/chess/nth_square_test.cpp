// The n-th square of a set: on sets chosen for their edges (one square, the
// corners, full bytes, the whole board) the plain form against a walk over
// the squares, and the deposit form, where the processor has it, against the
// plain one, on those sets and on random ones of every density, every n of
// each.
#include "chess/nth_square.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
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

// Whether this processor runs the deposit form at all (fast or not).
bool deposit_runs() {
#if defined(KONVERT_BIT_DEPOSIT)
    return __builtin_cpu_supports("bmi2");
#else
    return false;
#endif
}

int deposit(std::uint64_t squares, int n) {
#if defined(KONVERT_BIT_DEPOSIT)
    return nth_square_deposit(squares, n);
#else
    return nth_square_plain(squares, n);
#endif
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
    {"alternate_squares", 0xAAAAAAAAAAAAAAAAu},
    {"whole_board", ~std::uint64_t{0}},
    {"initial_white_pieces", 0x0303030303030303u},
};

class nth_square_sets : public testing::TestWithParam<set_case> {};

TEST_P(nth_square_sets, both_forms_find_every_square_in_order) {
    const std::uint64_t squares = GetParam().squares;
    for (int n = 0; n < std::popcount(squares); ++n) {
        EXPECT_EQ(nth_square_plain(squares, n), walked(squares, n)) << "n " << n;
        if (deposit_runs()) {
            EXPECT_EQ(deposit(squares, n), walked(squares, n)) << "n " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(nth_square, nth_square_sets, testing::ValuesIn(set_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(nth_square, the_deposit_form_agrees_with_the_plain_one_on_random_sets) {
    if (!deposit_runs())
        GTEST_SKIP() << "no deposit form in this build or on this processor";
    std::mt19937_64 rng(7);
    for (int i = 0; i < 4000; ++i) {
        std::uint64_t squares = rng();
        for (int thin = i % 4; thin > 0; --thin)
            squares &= rng();
        for (int n = 0; n < std::popcount(squares); ++n)
            ASSERT_EQ(deposit(squares, n), nth_square_plain(squares, n))
                << std::hex << squares << std::dec << " n " << n;
    }
}

}  // namespace
}  // namespace konvert
