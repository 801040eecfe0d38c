// Playing the move words of a game: the moves stored, the half-move count,
// the first move that fails, and the limit of 255 half-moves.
#include "pgn/move_player.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "chess/board_bits.h"
#include "chess/board_move.h"
#include "chess/make_move.h"
#include "chess/target_list.h"
#include "pgn/game_reader.h"
#include "pgn/move_observer.h"
#include "pgn/san_parser.h"
#include "support/board_builder.h"
#include "support/random_games.h"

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
    void play() { play_move_words(game, words, sink, nullptr); }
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

void PrintTo(const failing_case& c, std::ostream* os) {
    *os << c.name;
}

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

// The reader's steps one by one through the general functions: the word
// resolved by parse_pgn_move, the long form read and made as make_san_move
// does, and the observer told of each move before it is made.
void play_by_general_steps(game_record& game, const move_words& words, line_sink& sink,
                           move_observer* observer) {
    position board;
    init_position(board);
    for (int n = 1; n <= words.count && !game.omitted; ++n) {
        if (n > 255) {
            sink.write_line("  Game too long!!");
            game.omitted = true;
            game.reason  = omit_reason::too_many_moves;
            break;
        }
        game.moves[n] = parse_pgn_move(board, words.words[n].view(), game, sink);
        board_move move;
        if (!game.omitted && read_to_make(board, game.moves[n], sink, move)) {
            observer->before_move(board, move, n);
            make_move(board, move);
        }
        game.omitted = game.omitted || board.illegal;
        if (game.omitted && game.reason == omit_reason::none)
            game.reason = omit_reason::illegal_move;
    }
    game.half_moves = static_cast<std::int16_t>(board.move_count);
}

// What an observer was told of each move, as text: the half-move, the move,
// the board before it, and whether the sets it was given are those of the
// board.
class recording_observer final : public move_observer {
  public:
    void before_move(const position& pos, const board_move& move, int n) override {
        board_sets built;
        build_sets(pos.board, built);
        std::string entry = std::to_string(n) + ":" + std::to_string(move.from) + "-"
                            + std::to_string(move.to) + move.promotion + " " + describe(pos);
        if (built.of_cell != pos.sets.of_cell || built.count != pos.sets.count)
            entry += " (the sets are not the board's)";
        told.push_back(entry);
    }
    std::vector<std::string> told;
};

// A SAN word for a long form as players write it: no letter for a pawn, a
// file or rank hint or none, a capture sign, the promotion with or without
// "=" (a queen's often left out), and a mark. Without a hint the word may
// fit more than one piece, and the search then takes its own choice.
std::string word_for(const position& pos, const move_text& long_form, std::mt19937& rng) {
    const std::string text(long_form.view());
    constexpr const char* marks[] = {"", "", "", "+", "#", "!", "?"};
    if (text.rfind("O-O", 0) == 0)
        return text + marks[rng() % std::size(marks)];
    const bool pawn_move = text[0] == 'P';
    const int to         = square_index(text[3] - 'a' + 1, text[4] - '0');
    const bool capture   = pos.board[to] != 0 || (pawn_move && text[1] != text[3]);
    std::string word     = pawn_move ? "" : text.substr(0, 1);
    const unsigned hint  = rng() % 4;
    if (pawn_move && text[1] != text[3])
        word += text[1];
    else if (hint == 1)
        word += text[1];
    else if (hint == 2)
        word += text[2];
    if (capture)
        word += "x";
    word += text.substr(3, 2);
    if (text.size() > 5 && (text[5] != 'Q' || rng() % 2 == 0))
        word += (rng() % 2 == 0 ? "=" : "") + text.substr(5, 1);
    return word + marks[rng() % std::size(marks)];
}

// The words of the common shape go through the reader's own steps with the
// piece's kind known; they must give what the general functions give: the
// long forms, the moves the observer is told of, the count, the omission
// and the console lines. The games are random playouts written as SAN
// words, some of them changed to a move no piece can make or to castling.
TEST(play_move_words_cross_check, equals_the_general_steps_over_random_games) {
    constexpr unsigned seed = 20261222;
    std::mt19937 rng(seed);
    null_sink quiet;
    for (int g = 0; g < 300; ++g) {
        game_record source;
        random_moves(rng, source, 1 + static_cast<int>(rng() % 300));
        move_words words;
        position pos;
        init_position(pos);
        for (int i = 1; i <= source.half_moves; ++i) {
            std::string word = word_for(pos, source.moves[i], rng);
            // Now and then a word that is not a square, one that most often no
            // piece can make, or castling where the board may refuse it or
            // make it without its list holding it.
            constexpr const char* odd_words[] = {"Nh9", "Kd4", "O-O", "O-O-O+", "O-O!"};
            if (rng() % 200 == 0)
                word = odd_words[rng() % std::size(odd_words)];
            words.words[++words.count] = word;
            make_san_move(pos, source.moves[i], quiet);
        }
        const auto play = [&](auto step, game_record& game, collecting_sink& sink,
                              recording_observer& observer) {
            clear_game(game);
            for (move_text& m : game.moves)
                m = "unset";
            step(game, words, sink, &observer);
        };
        game_record fast, general;
        collecting_sink fast_lines, general_lines;
        recording_observer fast_told, general_told;
        play(play_move_words, fast, fast_lines, fast_told);
        play(play_by_general_steps, general, general_lines, general_told);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", game " + std::to_string(g));
        ASSERT_EQ(fast.half_moves, general.half_moves);
        ASSERT_EQ(fast.omitted, general.omitted);
        ASSERT_EQ(fast.reason, general.reason);
        ASSERT_EQ(fast_lines.lines, general_lines.lines);
        for (int i = 1; i <= fast.half_moves + 1 && i <= 400; ++i) {
            SCOPED_TRACE("half-move " + std::to_string(i) + ", word "
                         + std::string(words.words[i].view()));
            ASSERT_EQ(fast.moves[i].view(), general.moves[i].view());
        }
        ASSERT_EQ(fast_told.told.size(), general_told.told.size());
        for (std::size_t i = 0; i < fast_told.told.size(); ++i)
            ASSERT_EQ(fast_told.told[i], general_told.told[i]);
    }
}

}  // namespace
}  // namespace konvert
