// The set of 128-bit keys: every key is found again across its growth, keys
// that differ in one half only are told apart, and the all-zero key (the
// empty slot's value) is a key like any other.
#include "base/key_set.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace konvert {
namespace {

TEST(key_set, finds_every_key_again_after_growing) {
    key_set set;
    std::mt19937_64 rng(99);
    std::vector<key128> keys(100000);
    for (key128& k : keys) {
        k = {rng(), rng()};
        EXPECT_TRUE(set.insert(k));
    }
    EXPECT_EQ(set.size(), keys.size());
    for (const key128& k : keys)
        EXPECT_FALSE(set.insert(k));
    // Loaded at most 7/8, at least 7/16 once grown.
    EXPECT_LE(set.bytes(), keys.size() * sizeof(key128) * 16 / 7);
}

TEST(key_set, keys_differing_in_one_half_are_apart) {
    key_set set;
    // Equal low halves land in the same slot and probe on.
    for (std::uint64_t high = 0; high < 3000; ++high)
        EXPECT_TRUE(set.insert({high, 5}));
    for (std::uint64_t low = 0; low < 3000; ++low)
        EXPECT_EQ(set.insert({7, low}), low == 5 ? false : true) << low;
}

TEST(key_set, the_zero_key_is_kept) {
    key_set set;
    EXPECT_TRUE(set.insert({0, 0}));
    EXPECT_FALSE(set.insert({0, 0}));
}

}  // namespace
}  // namespace konvert
