// Cutting a database back to its complete games, for every point at which
// the index file and the games file may have stopped being good.
#include "driver/database_repair.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace konvert {
namespace {

// Writes each offset as four bytes, high byte first, so the comparison does not depend on the byte
// order of the machine. The offset 19 becomes 00 00 00 13.
std::string index_bytes(const std::vector<std::uint32_t>& entries) {
    std::string bytes;
    for (const std::uint32_t e : entries)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>((e >> shift) & 0xFF));
    return bytes;
}

TEST(keep_complete_games, for_every_good_length_of_both_files) {
    // Five games of 7, 12, 4, 30 and 9 bytes.
    const std::vector<std::uint32_t> entries = {0, 7, 19, 23, 53, 62};
    const std::string full_index             = index_bytes(entries);
    std::string full_games;
    for (std::size_t i = 0; i < entries.back(); ++i)
        full_games.push_back(static_cast<char>('a' + i % 26));
    // Behind the good part a file may hold bytes that are not the stream's.
    const std::string garbage = "\xFF\xFF\xFF\xFF\xFF";

    test::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string index_name = dir / "NEW.I30";
    const std::string games_name = dir / "NEW.G30";
    // The limits are the full sizes: six entries of four bytes make 24, and the last entry is 62.
    // Lengths that end inside an entry or inside a game are covered as well as those on a
    // boundary.
    for (std::int64_t index_good = 0; index_good <= 24; ++index_good) {
        for (std::int64_t games_good = 0; games_good <= 62; ++games_good) {
            SCOPED_TRACE("index good for " + std::to_string(index_good) + " bytes, games for "
                         + std::to_string(games_good));
            const auto ig = static_cast<std::size_t>(index_good);
            const auto gg = static_cast<std::size_t>(games_good);
            // The garbage makes each file longer than its good length, so the result has to follow
            // from the lengths passed in and not from the file sizes.
            ASSERT_TRUE(test::write_file(index_name, full_index.substr(0, ig) + garbage));
            ASSERT_TRUE(test::write_file(games_name, full_games.substr(0, gg) + garbage));

            const repair_outcome outcome =
                keep_complete_games(index_name, index_good, games_name, games_good);
            ASSERT_EQ(outcome.error, 0) << outcome.file;

            // Game g ends at entries[g], so it needs g + 1 whole entries and that many bytes of
            // games. With 15 good index bytes and 40 good games bytes, game 2 passes (12 and 19),
            // but game 3 needs 16 index bytes, so kept is 2 and the games file is cut to 19 bytes.
            std::size_t kept = 0;  // games that both files hold whole
            for (std::size_t g = 1; g < entries.size(); ++g)
                if (4 * (g + 1) <= ig && entries[g] <= gg)
                    kept = g;
            EXPECT_EQ(outcome.games_kept, static_cast<std::int64_t>(kept));
            // One entry more than the games kept, as the first entry is the start of game 1. With
            // no game kept the index must still hold four zero bytes, even where index_good is 0.
            const std::vector<std::uint32_t> kept_entries(entries.begin(),
                                                          entries.begin() + kept + 1);
            EXPECT_EQ(test::hex_bytes(test::read_file(index_name)),
                      test::hex_bytes(index_bytes(kept_entries)));
            EXPECT_EQ(test::read_file(games_name), full_games.substr(0, entries[kept]));
        }
    }
}

TEST(keep_complete_games, a_missing_index_is_a_failure_naming_it) {
    test::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    // Neither file exists here, so the check below also settles which of the two is named.
    const repair_outcome outcome = keep_complete_games(dir / "NEW.I30", 4, dir / "NEW.G30", 0);
    EXPECT_NE(outcome.error, 0);
    EXPECT_EQ(outcome.file, dir / "NEW.I30");
}

}  // namespace
}  // namespace konvert
