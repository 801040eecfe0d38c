// Playing the move words of a game: the moves stored, the half-move count,
// the first move that fails, and the limit of 255 half-moves.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "pgn/game_reader.h"

namespace konvert {
namespace {

// A fresh record whose move entries hold a mark, so that an entry written
// by mistake shows.
struct played_game {
    game_record game;
    move_words words;
    collecting_sink sink;

    played_game() {
        clear_game(game);
        for (move_text& m : game.moves)
            m = "unset";
    }
    void add(std::string_view word) { words.words[static_cast<std::size_t>(++words.count)] = word; }
    void add(std::initializer_list<std::string_view> list) {
        for (const std::string_view w : list)
            add(w);
    }
    void play() { play_move_words(game, words, sink); }
    std::string moves() const {
        std::string text;
        for (int i = 1; i <= game.half_moves + 1; ++i)
            text += std::string(i == 1 ? "" : " ") + std::string(game.moves[i].view());
        return text;
    }
};

TEST(play_move_words, stores_and_plays_every_move) {
    played_game p;
    p.add({"e4", "e5", "Nf3", "Nc6"});
    p.play();
    EXPECT_EQ(p.moves(), "Pe2e4 Pe7e5 Ng1f3 Nb8c6 unset");
    EXPECT_EQ(p.game.half_moves, 4);
    EXPECT_FALSE(p.game.omitted);
    EXPECT_EQ(p.game.reason, omit_reason::none);
    EXPECT_EQ(p.sink.lines, "");
}

TEST(play_move_words, no_words_no_moves) {
    played_game p;
    p.play();
    EXPECT_EQ(p.game.half_moves, 0);
    EXPECT_FALSE(p.game.omitted);
}

struct failing_case {
    std::string_view name;
    std::initializer_list<std::string_view> words;
    std::string_view moves;  // entries 1 to half_moves + 1
    std::string_view lines;
};

const failing_case failing_cases[] = {
    {"no_piece_can_make_it", {"e4", "e5", "Nf4", "Nc6"}, "Pe2e4 Pe7e5 Nf4", "  Illegal Move!!\n"},
    {"board_refuses_castling",
     {"e4", "e5", "O-O", "Nc6"},
     "Pe2e4 Pe7e5 O-O",
     "  move: 2.O-O illegal!!\n"},
    {"board_refuses_a_whole_origin",
     {"e4", "e5", "Ne2e4"},
     "Pe2e4 Pe7e5 Ne2e4",
     "  move: 2.NE2E4 illegal!!\n"},
    // The parser's look-ahead and the board both report the text that does
    // not convert.
    {"lone_file_letter",
     {"e4", "e5", "e", "p"},
     "Pe2e4 Pe7e5 Pa2",
     "  move: 2.PA2 illegal!!\n  move: 2.PA2 illegal!!\n"},
};

class failing_games : public testing::TestWithParam<failing_case> {};

TEST_P(failing_games, keep_the_moves_before_the_failing_one) {
    const failing_case& c = GetParam();
    played_game p;
    p.add(c.words);
    p.play();
    EXPECT_TRUE(p.game.omitted);
    EXPECT_EQ(p.game.reason, omit_reason::illegal_move);
    EXPECT_EQ(p.game.half_moves, 2);
    EXPECT_EQ(p.moves(), c.moves);
    EXPECT_EQ(p.game.moves[4].view(), "unset") << "no word after the failing one is parsed";
    EXPECT_EQ(p.sink.lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(play_move_words, failing_games, testing::ValuesIn(failing_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Knights going out and back: every word a legal move, as many as wanted.
void add_knight_moves(played_game& p, int count) {
    constexpr std::string_view cycle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    for (int i = 0; i < count; ++i)
        p.add(cycle[i % 4]);
}

TEST(play_move_words_limit, 255_half_moves_are_played) {
    played_game p;
    add_knight_moves(p, 255);
    p.play();
    EXPECT_FALSE(p.game.omitted);
    EXPECT_EQ(p.game.half_moves, 255);
    EXPECT_EQ(p.sink.lines, "");
}

TEST(play_move_words_limit, a_256th_half_move_omits_the_game_unread) {
    for (const std::string_view word_256 : {"Ng8", "Zz9"}) {
        SCOPED_TRACE(word_256);
        played_game p;
        add_knight_moves(p, 255);
        p.add(word_256);
        p.add("Nf3");
        p.play();
        EXPECT_TRUE(p.game.omitted);
        EXPECT_EQ(p.game.reason, omit_reason::too_many_moves);
        EXPECT_EQ(p.game.half_moves, 255);
        EXPECT_EQ(p.game.moves[255].view(), "Nf3g1");
        EXPECT_EQ(p.game.moves[256].view(), "unset");
        EXPECT_EQ(p.sink.lines, "  Game too long!!\n");
    }
}

}  // namespace
}  // namespace konvert
