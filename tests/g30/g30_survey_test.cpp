// The survey of a database: every end a stopped writer can leave is a torn
// end whose cut gives back a sound prefix, and damage elsewhere is named.
#include "g30/g30_survey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "g30/g30_encoder.h"
#include "support/random_games.h"

namespace konvert {
namespace {

// Bytes in memory, handed out in reads of changing sizes, as a file or a
// pipe may, so that records cross every kind of read boundary.
class memory_source final : public byte_source {
  public:
    explicit memory_source(const std::string& bytes) : bytes_(bytes) {}
    int read(void* data, std::size_t size, std::size_t& count) override {
        static constexpr std::size_t sizes[] = {1, 7, 300, 5000, 1 << 20};
        const std::size_t most               = sizes[reads_++ % std::size(sizes)];
        count                                = std::min({size, most, bytes_.size() - pos_});
        std::memcpy(data, bytes_.data() + pos_, count);
        pos_ += count;
        return 0;
    }

  private:
    const std::string& bytes_;
    std::size_t pos_   = 0;
    std::size_t reads_ = 0;
};

g30_survey survey_of(const std::string& index, const std::string& games, bool decode = true) {
    memory_source i(index), g(games);
    g30_survey s;
    EXPECT_EQ(survey_g30_database(i, static_cast<std::int64_t>(index.size()), g,
                                  static_cast<std::int64_t>(games.size()), decode, s),
              0);
    return s;
}

std::string entry(std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A sound database of random games, and the end offset of each game.
struct database {
    std::string index = entry(0);
    std::string games;
    std::vector<std::size_t> ends = {0};
};

database random_database(unsigned seed, int count) {
    std::mt19937 rng(seed);
    database db;
    null_sink quiet;
    game_record game;
    while (static_cast<int>(db.ends.size()) <= count) {
        clear_game(game);
        random_header(rng, game);
        random_moves(rng, game, static_cast<int>(rng() % 120));
        if (!write_g30_game(game, quiet))
            continue;
        db.games.append(reinterpret_cast<const char*>(game.game_bytes.data()),
                        static_cast<std::size_t>(game.byte_count));
        db.ends.push_back(db.games.size());
        db.index += entry(static_cast<std::uint32_t>(db.games.size()));
    }
    return db;
}

// Any prefix of each file, with or without a tail of zero bytes (what a kill
// or a power loss leaves), is a torn end: the survey keeps at least every
// game that both prefixes hold whole, and the cut it names is a sound
// database that is a prefix of the original.
TEST(survey_g30_database, every_cut_of_a_sound_database_is_a_torn_end) {
    const unsigned seed = 30;
    const database db   = random_database(seed, 60);
    ASSERT_TRUE(survey_of(db.index, db.games).sound());
    std::mt19937 rng(seed);
    for (int round = 0; round < 400; ++round) {
        const std::size_t index_cut = rng() % (db.index.size() + 1);
        const std::size_t games_cut = rng() % (db.games.size() + 1);
        const std::size_t zeros     = rng() % 3 == 0 ? rng() % 600 : 0;
        std::string index           = db.index.substr(0, index_cut);
        std::string games           = db.games.substr(0, games_cut);
        const bool zero_games       = rng() % 2 == 0;
        // The disk writes whole blocks: a zero tail of the index starts
        // between two entries.
        if (!zero_games && zeros != 0)
            index.resize(index.size() - index.size() % 4);
        (zero_games ? games : index).append(zeros, '\0');
        // Games that end in 4 zero bytes or more are lost; a game may reach
        // up to 3 bytes into the zeros and still decode.
        std::size_t games_bound = games_cut;
        std::size_t run         = 0;
        while (run < games_cut && games[games_cut - 1 - run] == '\0')
            ++run;
        if (run >= 4)
            games_bound = games_cut - run;
        SCOPED_TRACE("seed " + std::to_string(seed) + ", index " + std::to_string(index_cut)
                     + ", games " + std::to_string(games_cut) + ", zeros " + std::to_string(zeros));

        const g30_survey s = survey_of(index, games);
        ASSERT_EQ(s.damage, g30_damage::none);
        std::int64_t whole = 0;
        while (whole + 1 < static_cast<std::int64_t>(db.ends.size())
               && 4 * static_cast<std::size_t>(whole + 2) <= index_cut
               && db.ends[static_cast<std::size_t>(whole + 1)] <= games_bound)
            ++whole;
        EXPECT_GE(s.games, whole);
        EXPECT_EQ(static_cast<std::size_t>(s.games_end),
                  db.ends[static_cast<std::size_t>(s.games)]);
        const std::string cut_index =
            s.no_first_entry ? entry(0)
                             : index.substr(0, 4 * static_cast<std::size_t>(s.games + 1));
        const std::string cut_games = games.substr(0, static_cast<std::size_t>(s.games_end));
        EXPECT_EQ(cut_index, db.index.substr(0, cut_index.size()));
        const std::size_t real = std::min(cut_games.size(), games_cut);
        EXPECT_EQ(cut_games.substr(0, real), db.games.substr(0, real));
        EXPECT_LE(cut_games.size(), games_cut + 3);
        EXPECT_TRUE(survey_of(cut_index, cut_games).sound());
    }
}

struct damage_case {
    const char* name;
    std::size_t game;  // whose entry or record is changed, from 1
    bool in_index;
    g30_damage damage;
};

const damage_case damage_cases[] = {
    {"entry_below_the_one_before", 5, true, g30_damage::entry_order},
    {"first_entry", 0, true, g30_damage::first_entry},
    {"record_mark_of_a_middle_game", 7, false, g30_damage::undecodable},
    {"record_mark_of_the_last_game", 12, false, g30_damage::undecodable},
};

class survey_damage : public testing::TestWithParam<damage_case> {};

// Damage that is not at the end is named with its game, in both files; a
// cut would not mend it.
TEST_P(survey_damage, is_named_and_not_a_torn_end) {
    const damage_case& c = GetParam();
    database db          = random_database(31, 12);
    if (c.in_index)
        db.index[4 * c.game + 3] = static_cast<char>(c.game == 0 ? 1 : 0);
    else
        db.games[db.ends[c.game - 1]] = 0x11;
    if (c.in_index && c.game != 0)
        db.index.replace(4 * c.game, 4, entry(static_cast<std::uint32_t>(db.ends[c.game - 1] - 1)));
    const g30_survey s = survey_of(db.index, db.games);
    EXPECT_EQ(s.damage, c.damage);
    EXPECT_EQ(s.game, static_cast<std::int64_t>(c.game));
    EXPECT_FALSE(s.needs_repair());
}

INSTANTIATE_TEST_SUITE_P(survey_g30_database, survey_damage, testing::ValuesIn(damage_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Without decoding, the games file is only measured: a record that does not
// decode is not looked at, an entry past its end still is.
TEST(survey_g30_database, without_decoding_only_the_index_is_checked) {
    database db                 = random_database(32, 5);
    db.games[db.ends[2]]        = 0x11;
    const g30_survey unmeasured = survey_of(db.index, db.games, false);
    EXPECT_TRUE(unmeasured.sound());
    EXPECT_EQ(unmeasured.last_start, static_cast<std::int64_t>(db.ends[4]));
    const g30_survey short_games = survey_of(db.index, db.games.substr(1), false);
    EXPECT_TRUE(short_games.needs_repair());
    EXPECT_EQ(short_games.games, 4);
    EXPECT_EQ(short_games.entries_dropped, 1);
}

}  // namespace
}  // namespace konvert
