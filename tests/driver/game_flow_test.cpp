// One game after reading: which games are written, logged or ignored, and
// what reaches the index, the games file and the log, in input order.
#include "driver/game_flow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "files/buffered_file.h"
#include "support/coded_game.h"
#include "support/temp_dir.h"

namespace konvert {
namespace {

struct settle_case {
    // Becomes part of the test's name, where GoogleTest accepts letters, digits and underscores
    // and wants no duplicates.
    const char* name;
    bool omitted;
    omit_reason reason;
    std::int16_t half_moves;
    bool input_has_ended;
    game_outcome outcome;
};
// The end of the input matters just where no half-move was read: a game without a reason, or with
// an illegal first move, is then ignored as a rest that is no game. The same two count as written
// and omitted before the end, and the other reasons listed stay omitted even at the end.
const settle_case settle_cases[] = {
    {"game_before_the_end", false, omit_reason::none, 0, false, game_outcome::written},
    {"last_game_ends_with_the_input", false, omit_reason::none, 2, true, game_outcome::written},
    {"empty_rest_behind_the_last_game", false, omit_reason::none, 0, true, game_outcome::ignored},
    {"illegal_first_move_at_the_end", true, omit_reason::illegal_move, 0, true,
     game_outcome::ignored},
    {"illegal_move_at_the_end", true, omit_reason::illegal_move, 3, true, game_outcome::omitted},
    {"illegal_first_move", true, omit_reason::illegal_move, 0, false, game_outcome::omitted},
    {"too_many_words_at_the_end", true, omit_reason::too_many_words, 0, true,
     game_outcome::omitted},
    {"too_many_moves_at_the_end", true, omit_reason::too_many_moves, 0, true,
     game_outcome::omitted},
    {"cut_line_at_the_end", true, omit_reason::cut_line, 0, true, game_outcome::omitted},
};

class settle_game_cases : public testing::TestWithParam<settle_case> {};

TEST_P(settle_game_cases, outcome_by_the_flags_as_read) {
    const settle_case& c = GetParam();
    game_record game;
    clear_game(game);
    game.omitted    = c.omitted;
    game.reason     = c.reason;
    game.half_moves = c.half_moves;
    // Moves are stored from index 1. Both are set for every row, also where half_moves is 0, so
    // the expected outcome has to come from the count and not from the texts.
    game.moves[1]   = "Pe2e4";
    game.moves[2]   = "Pe7e5";
    code_stored_moves(game);
    collecting_sink sink;
    EXPECT_EQ(settle_game(game, c.input_has_ended, sink), c.outcome);
    // A written game must have its coded bytes by now, even the row without half-moves.
    if (c.outcome == game_outcome::written) {
        EXPECT_GT(game.byte_count, 0);
    }
    EXPECT_EQ(sink.lines, "");
}

INSTANTIATE_TEST_SUITE_P(game_flow, settle_game_cases, testing::ValuesIn(settle_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(settle_game, a_game_the_encoder_cannot_code_becomes_omitted) {
    game_record game;
    clear_game(game);
    game.half_moves = 1;
    // With its whole origin square the reader plays it without a search,
    // but the queen's path is blocked: its list does not hold the move.
    game.moves[1] = "Qd1d3";
    code_stored_moves(game);
    collecting_sink sink;
    // The encoder's refusal is found while settling, so the game changes in place: it came in as a
    // good one and leaves with omitted and a reason set, plus one console line.
    EXPECT_EQ(settle_game(game, false, sink), game_outcome::omitted);
    EXPECT_TRUE(game.omitted);
    EXPECT_EQ(game.reason, omit_reason::unencodable);
    EXPECT_EQ(sink.lines, "Error in write_g30_move!!!\n");
}

TEST(store_game, written_games_add_an_entry_and_their_bytes_omitted_ones_a_log_line) {
    reset_io_state();
    test::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    database_files db;
    create_writer(db.index_file, dir / "NEW.I30");
    create_writer(db.games_file, dir / "NEW.G30");
    // The index starts with the offset of the first game. Each written game then adds the offset
    // at which it ends, so the file holds one entry more than there are games.
    buf_write_long(db.index_file, 0);
    omitted_log log(dir / "games.log");
    game_counts counts;
    collecting_sink sink;

    game_record game;
    clear_game(game);
    game.result     = "1-0";
    game.half_moves = 2;
    game.moves[1]   = "Pe2e4";
    game.moves[2]   = "Pe7e5";
    code_stored_moves(game);
    store_game(game, settle_game(game, false, sink), db, log, counts);

    clear_game(game);
    game.players = "A - B";
    game.omitted = true;
    game.reason  = omit_reason::illegal_move;
    store_game(game, settle_game(game, false, sink), db, log, counts);

    // An empty game before the end of the input is written and takes four bytes. The same empty
    // game with the input ended, just below, is ignored and leaves files, log and counts alone.
    clear_game(game);
    store_game(game, settle_game(game, false, sink), db, log, counts);
    clear_game(game);
    store_game(game, settle_game(game, true, sink), db, log, counts);

    // Closing comes before the files are read back, since bytes may still wait in the buffers.
    close_writer(db.index_file);
    close_writer(db.games_file);
    log.close();
    EXPECT_FALSE(io_failure.failed);
    // Two written games and one omitted make 3; the ignored one is not examined.
    EXPECT_EQ(counts.examined, 3);
    EXPECT_EQ(counts.omitted, 1);
    EXPECT_EQ(db.games_written, 2);
    EXPECT_EQ(db.games_size, 11);
    // The first game takes 7 bytes and the empty one 4, so the entries are 0, 7 and 11 (0B). The
    // omitted game between them leaves no entry.
    EXPECT_EQ(test::hex_bytes(test::read_file(dir / "NEW.I30")),
              "00 00 00 00 00 00 00 07 00 00 00 0B");
    EXPECT_EQ(test::hex_bytes(test::read_file(dir / "NEW.G30")),
              "80 00 08 02 01 9C 03 80 00 00 00");
    // The number is the game's place among those examined, counting written ones, so the omitted
    // game is 2.
    EXPECT_EQ(test::read_file(dir / "games.log"), "     2    A - B\r\n");
}

// What the files hold on disk after every game is what a killed run leaves:
// each whole index entry lies within the games file as written so far. Small
// buffers cross many write-outs; games of four bytes fill the index before
// the games buffer, longer ones the other way round.
TEST(store_settled, the_files_on_disk_never_name_a_game_they_do_not_hold) {
    reset_io_state();
    test::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    database_files db;
    // The capacities are set before the writers are created. Forty bytes hold ten entries, and the
    // leading zero takes one, so nine games of four bytes fill the index buffer while their 36
    // bytes still fit the 64 of the games buffer.
    db.index_file.capacity = 40;
    db.games_file.capacity = 64;
    create_writer(db.index_file, dir / "NEW.I30");
    create_writer(db.games_file, dir / "NEW.G30");
    buf_write_long(db.index_file, 0);
    omitted_log log(dir / "games.log");
    game_counts counts;

    const unsigned seed = 14;
    std::mt19937 random(seed);
    // Sizes go up to 4 + 249 = 253 bytes, so 300 are enough for any game below.
    std::vector<std::uint8_t> bytes(300, 0x80);
    std::int64_t written = 0;
    for (int g = 0; g < 2000; ++g) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", game " + std::to_string(g));
        // Runs of 4-byte games, then of longer ones.
        const int size = (g / 100) % 2 == 0 ? 4 : 4 + static_cast<int>(random() % 250);
        store_settled({bytes.data(), size, ""}, game_outcome::written, db, log, counts);
        written += size;
        // Read while both writers are open and without a flush, so this is what a run killed right
        // after this game would leave behind.
        const std::string index = test::read_file(dir / "NEW.I30");
        const std::string games = test::read_file(dir / "NEW.G30");
        // Looks at whole entries; up to three bytes of a cut entry at the end are passed over. An
        // entry equal to the size of the games file is good, as it marks the end of the last game
        // held.
        for (std::size_t e = 0; e + 4 <= index.size(); e += 4) {
            std::uint32_t v = 0;
            for (std::size_t k = 0; k < 4; ++k)
                v = (v << 8) | static_cast<unsigned char>(index[e + k]);
            ASSERT_LE(v, games.size()) << "entry " << e / 4;
        }
    }
    // The games file is closed first, which keeps the same order at the end: bytes of games go out
    // before the entries that point behind them.
    close_writer(db.games_file);
    close_writer(db.index_file);
    EXPECT_FALSE(io_failure.failed);
    EXPECT_EQ(test::read_file(dir / "NEW.G30").size(), static_cast<std::size_t>(written));
    // The leading zero and one entry for each of the 2000 games.
    EXPECT_EQ(test::read_file(dir / "NEW.I30").size(), 4u * 2001);
}

}  // namespace
}  // namespace konvert
