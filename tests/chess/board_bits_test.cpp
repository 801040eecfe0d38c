// The ray searches without a branch against a walk along the ray's squares:
// the first piece on a ray over every square and direction, and the squares
// the lines read from tables reach, on boards from empty to full, with pieces
// on the edge squares that stop the search; and the pawn tables.
#include "chess/board_bits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace konvert {
namespace {

// The squares of the ray up to and including the first occupied one.
std::uint64_t walked_reach(int square, int direction, std::uint64_t occupied) {
    const square_list& ray = ray_squares[square][direction];
    std::uint64_t reach    = 0;
    for (int i = 0; i < ray.count; ++i) {
        reach |= square_bit(ray.squares[i]);
        if ((occupied & square_bit(ray.squares[i])) != 0)
            break;
    }
    return reach;
}

std::uint64_t first_bit(int square, int direction, std::uint64_t occupied) {
    switch (direction) {
        case 0:
            return first_bit_on_ray<0>(square, occupied);
        case 1:
            return first_bit_on_ray<1>(square, occupied);
        case 2:
            return first_bit_on_ray<2>(square, occupied);
        case 3:
            return first_bit_on_ray<3>(square, occupied);
        case 4:
            return first_bit_on_ray<4>(square, occupied);
        case 5:
            return first_bit_on_ray<5>(square, occupied);
        case 6:
            return first_bit_on_ray<6>(square, occupied);
        default:
            return first_bit_on_ray<7>(square, occupied);
    }
}

// Boards of every density, and the boards whose only pieces stand on a1 or
// h8, the squares the searches take as stops.
std::vector<std::uint64_t> boards() {
    std::vector<std::uint64_t> out = {0,
                                      ~std::uint64_t{0},
                                      square_bit(0),
                                      square_bit(63),
                                      square_bit(0) | square_bit(63),
                                      ~(square_bit(0) | square_bit(63))};
    std::mt19937_64 rng(20261222);
    for (int density = 1; density < 16; ++density)
        for (int i = 0; i < 12; ++i) {
            std::uint64_t occupied = ~std::uint64_t{0};
            for (int k = 0; k < density / 4 + 1; ++k)
                occupied &= rng();
            out.push_back(density % 2 == 0 ? occupied : ~occupied);
        }
    return out;
}

TEST(ray_search, equals_a_walk_along_the_ray_from_every_square) {
    for (const std::uint64_t occupied : boards()) {
        for (int square = 0; square < 64; ++square) {
            for (int d = 0; d < 8; ++d) {
                SCOPED_TRACE(testing::Message() << "square " << square << ", direction " << d
                                                << ", occupied " << std::hex << occupied);
                const std::uint64_t reach = walked_reach(square, d, occupied);
                EXPECT_EQ(first_bit(square, d, occupied), reach & occupied);
                const int first = first_on_ray(square, d, occupied);
                EXPECT_EQ(first == 64 ? 0 : square_bit(first), reach & occupied);
            }
        }
    }
}

// The reach of a file, a rank and the two diagonals read from the tables of
// lines against the union of the two rays of each, on the same boards.
TEST(line_search, equals_the_two_rays_of_each_line) {
    for (const std::uint64_t occupied : boards()) {
        for (int square = 0; square < 64; ++square) {
            SCOPED_TRACE(testing::Message()
                         << "square " << square << ", occupied " << std::hex << occupied);
            const auto rays = [&](int d) {
                return walked_reach(square, d, occupied) | walked_reach(square, d + 4, occupied);
            };
            EXPECT_EQ(file_reach(square, occupied), rays(1));
            EXPECT_EQ(rank_reach(square, occupied), rays(3));
            EXPECT_EQ(diagonal_reach(diagonal_0_bits, square, occupied), rays(0));
            EXPECT_EQ(diagonal_reach(diagonal_2_bits, square, occupied), rays(2));
        }
    }
}

// The pawn tables: the square behind for the step ahead, and the first-rank
// square for the double step, for each colour.
TEST(pawn_tables, name_the_squares_a_pawn_comes_from) {
    struct pawn_case {
        bool black;
        int to;
        std::uint64_t behind;
        std::uint64_t double_step;
    };
    const pawn_case cases[] = {
        {false, square_index(5, 4), square_bit(square_index(5, 3)), square_bit(square_index(5, 2))},
        {false, square_index(5, 3), square_bit(square_index(5, 2)), 0},
        {false, square_index(1, 1), 0, 0},
        {false, square_index(8, 8), square_bit(square_index(8, 7)), 0},
        {true, square_index(4, 5), square_bit(square_index(4, 6)), square_bit(square_index(4, 7))},
        {true, square_index(4, 4), square_bit(square_index(4, 5)), 0},
        {true, square_index(8, 8), 0, 0},
        {true, square_index(1, 1), square_bit(square_index(1, 2)), 0},
    };
    for (const pawn_case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.black ? "black" : "white") << " to " << c.to);
        EXPECT_EQ(pawn_behind_bits[c.black ? 1 : 0][c.to], c.behind);
        EXPECT_EQ(pawn_double_step_bits[c.black ? 1 : 0][c.to], c.double_step);
    }
}

// The bit count in plain operations, which the program runs on processors
// without POPCNT (and the compiler turns into POPCNT on those with it),
// against a count bit by bit: edge words and random words of every density.
TEST(count_bits, equals_a_count_bit_by_bit) {
    const auto bit_by_bit = [](std::uint64_t x) {
        int n = 0;
        for (int bit = 0; bit < 64; ++bit)
            n += static_cast<int>(x >> bit & 1);
        return n;
    };
    std::vector<std::uint64_t> words = {0,
                                        ~std::uint64_t{0},
                                        1,
                                        std::uint64_t{1} << 63,
                                        0x5555555555555555u,
                                        0xAAAAAAAAAAAAAAAAu,
                                        0x00000000FFFFFFFFu,
                                        0x8000000000000001u};
    std::mt19937_64 rng(20261224);
    for (int i = 0; i < 3000; ++i) {
        std::uint64_t x = rng();
        for (int thin = i % 4; thin > 0; --thin)
            x &= rng();  // sparser words, as the boards' sets mostly are
        words.push_back(x);
    }
    for (const std::uint64_t x : words)
        ASSERT_EQ(count_bits(x), bit_by_bit(x)) << std::hex << x;
    static_assert(count_bits(0xF0F0) == 8);
}

}  // namespace
}  // namespace konvert
