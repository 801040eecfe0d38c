// Playing the move words of a game: the moves stored, the half-move count,
// the first move that fails, and the limit of 255 half-moves.
#include "pgn/move_player.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "chess/board_bits.h"
#include "chess/board_move.h"
#include "chess/literal_rules.h"
#include "chess/make_move.h"
#include "chess/target_list.h"
#include "files/buffered_file.h"
#include "g30/move_encoder.h"
#include "pgn/game_reader.h"
#include "pgn/move_observer.h"
#include "pgn/san_parser.h"
#include "support/board_builder.h"
#include "support/random_games.h"
#include "support/real_corpus.h"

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

// Castling is the king's castling entry, as the target list has it: the
// squares between the king and the rook empty and the own rook in the
// corner, the board alone deciding. Neither attacked squares nor a king or
// rook that moved and came back stand in the way. Castling the list does not
// hold is refused as the board refuses a text, so the game is omitted as an
// illegal move (not one the database cannot store), and the moves before it
// are kept.
struct castling_case {
    std::string_view name;
    std::string_view words;  // the move words, separated by blanks
    std::string_view lines;  // the console lines; empty when every word plays
};

const castling_case castling_cases[] = {
    // White, the king's side.
    {"white_short", "e4 e5 Nf3 Nf6 Bc4 Bc5 O-O", ""},
    {"white_short_through_the_bishop", "e4 e5 Nf3 Nc6 O-O", "  move: 4.O-O illegal!!\n"},
    {"white_short_through_the_knight", "e4 e5 Be2 Nc6 O-O+", "  move: 4.O-O+ illegal!!\n"},
    {"white_short_without_the_rook", "h4 h5 Rh3 Rh6 Nf3 Nf6 e3 e6 Be2 Be7 O-O",
     "  move: 10.O-O illegal!!\n"},
    {"white_short_out_of_check", "e3 e6 Nf3 Nf6 Be2 Be7 d4 Bb4+ O-O", ""},
    {"white_short_through_check", "Nf3 Nf6 e3 Ng4 Be2 Nxh2 O-O", ""},
    {"white_short_into_check", "f4 e5 Nf3 Bc5 g3 Nf6 Bg2 Nc6 O-O", ""},
    {"white_short_after_the_king_came_back", "e4 e5 Nf3 Nf6 Bc4 Bc5 Kf1 Kf8 Ke1 Ke8 O-O", ""},
    {"white_short_after_the_rook_came_back", "e4 e5 Nf3 Nf6 Bc4 Bc5 Rf1 Rf8 Rh1 Rh8 O-O", ""},
    // The board reads "O-O" as the move from e1 to g1; a rook standing on e1
    // could make it, but castling is the king's alone.
    {"white_short_by_a_rook_on_e1",
     "e4 e5 Ke2 Ke7 Ke3 Ke6 Nf3 Nf6 Be2 Be7 Rf1 Rf8 Bd3 Bd6 Re1 Re8 O-O",
     "  move: 16.O-O illegal!!\n"},
    // White, the queen's side.
    {"white_long", "d4 d5 Nc3 Nc6 Bf4 Bf5 Qd2 Qd7 O-O-O", ""},
    {"white_long_through_the_knight", "d4 d5 Bf4 Bf5 Qd2 Qd7 O-O-O", "  move: 6.O-O-O illegal!!\n"},
    {"white_long_through_the_bishop", "d4 d5 Nc3 Nc6 Qd2 Qd7 O-O-O", "  move: 6.O-O-O illegal!!\n"},
    {"white_long_through_the_queen", "d4 d5 Nc3 Nc6 Bf4 Bf5 O-O-O", "  move: 6.O-O-O illegal!!\n"},
    {"white_long_without_the_rook", "a4 a5 Ra3 Ra6 d4 d5 Nc3 Nc6 Bf4 Bf5 Qd2 Qd7 O-O-O",
     "  move: 12.O-O-O illegal!!\n"},
    // Black, both sides.
    {"black_short", "e4 e5 Nf3 Nf6 Bc4 Bc5 O-O O-O", ""},
    {"black_short_through_the_bishop", "e4 e5 Nf3 Nf6 Nc3 O-O", "  move: 5.O-O illegal!!\n"},
    {"black_short_through_the_knight", "e4 e5 Nc3 Be7 Nf3 O-O", "  move: 5.O-O illegal!!\n"},
    {"black_short_after_the_king_came_back", "e4 e5 Nf3 Nf6 Bc4 Bc5 Kf1 Kf8 Ke1 Ke8 O-O O-O", ""},
    {"black_long", "d4 d5 Nc3 Nc6 Bf4 Bf5 Qd2 Qd7 O-O-O O-O-O", ""},
    {"black_long_through_the_knight", "d4 d5 Nc3 Bf5 Bf4 Qd7 e3 O-O-O",
     "  move: 7.O-O-O illegal!!\n"},
    {"black_long_through_the_bishop", "d4 d5 Nc3 Nc6 Bf4 Qd7 e3 O-O-O",
     "  move: 7.O-O-O illegal!!\n"},
    {"black_long_through_the_queen", "d4 d5 Nc3 Nc6 Bf4 Bf5 e3 O-O-O",
     "  move: 7.O-O-O illegal!!\n"},
    {"black_long_without_the_rook", "a4 a5 Ra3 Ra6 d4 d5 Nc3 Nc6 Bf4 Bf5 Qd2 Qd7 e3 O-O-O",
     "  move: 13.O-O-O illegal!!\n"},
};

void PrintTo(const castling_case& c, std::ostream* os) {
    *os << c.name;
}

class castling_games : public testing::TestWithParam<castling_case> {};

TEST_P(castling_games, play_where_the_list_holds_the_move_and_omit_as_illegal_elsewhere) {
    const castling_case& c = GetParam();
    played_game p;
    std::istringstream words{std::string(c.words)};
    int count = 0;
    for (std::string word; words >> word; ++count)
        p.add(word);
    move_coder coder(p.game.codes);
    play_move_words(p.game, p.words, p.sink, &coder);
    EXPECT_EQ(p.sink.lines, c.lines);
    const bool refused = !c.lines.empty();
    EXPECT_EQ(p.game.omitted, refused);
    EXPECT_EQ(p.game.reason, refused ? omit_reason::illegal_move : omit_reason::none);
    EXPECT_EQ(p.game.half_moves, refused ? count - 1 : count);
    // Every move played is coded: the encoder's list holds it.
    EXPECT_FALSE(p.game.codes.uncodable);
    EXPECT_EQ(p.game.codes.half_moves, p.game.half_moves);
}

INSTANTIATE_TEST_SUITE_P(play_move_words, castling_games, testing::ValuesIn(castling_cases),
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

// Whether the entries of generate_targets for the mover hold the move, and
// a long form that reads as castling (one with an "O") is a king's.
bool holds_the_move(const position& pos, const board_move& move, const move_text& long_form) {
    if (long_form.view().find_first_of("Oo0") != std::string_view::npos
        && kind_of(pos.board[move.from]) != king)
        return false;
    target_list list;
    generate_targets(pos, file_of(move.from), rank_of(move.from), list);
    for (int i = 0; i < list.count; ++i)
        if (list.entries[i].square == move.to && list.entries[i].promotion == move.promotion)
            return true;
    return false;
}

// The reader's steps one by one through the general functions: the word
// resolved by parse_pgn_move, the long form read as make_san_move does and
// made when the mover's list holds it (else refused as the board refuses a
// text), and the observer told of each move before it is made.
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
            if (holds_the_move(board, move, game.moves[n])) {
                observer->before_move(board, move, n);
                make_move(board, move);
            } else {
                move_text text;
                for (const char c : game.moves[n].view())
                    text.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
                report_illegal(board, text, sink);
                board.illegal = true;
            }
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

namespace konvert {
namespace {

// Told of each move the reader plays: whether the mover's target list holds
// it, as the literal model writes the list (its text after the piece letter,
// the square and "-"), and whether the encoder codes it.
class list_judge final : public move_observer {
  public:
    // With `literal` false, the list is generate_targets' (which the chess
    // cross-checks compare with the literal model), for many games.
    explicit list_judge(move_codes& codes, bool literal = true)
        : coder_(codes), literal_(literal) {}
    void before_move(const position& pos, const board_move& move, int n) override {
        coder_.before_move(pos, move, n);
        if (!literal_) {
            if (!holds_the_move(pos, move, move_text()))
                unlisted.push_back(std::to_string(n) + ": " + std::to_string(move.from) + "-"
                                   + std::to_string(move.to) + move.promotion + " on "
                                   + describe(pos));
            return;
        }
        const literal::literal_position lp = literal::from_position(pos);
        const std::string list =
            literal::list_targets(lp, literal::square_name(file_of(move.from), rank_of(move.from)));
        std::string entry = literal::square_name(file_of(move.to), rank_of(move.to));
        if (move.promotion != ' ')
            entry += move.promotion;
        if (list.size() < 4 || (" " + list.substr(4)).find(" " + entry + " ") == std::string::npos)
            unlisted.push_back(std::to_string(n) + ": " + std::to_string(move.from) + "-"
                               + std::to_string(move.to) + move.promotion + " not in \"" + list
                               + "\" on " + describe(pos));
    }
    std::vector<std::string> unlisted;

  private:
    move_coder coder_;
    bool literal_;
};

// A word that names a move with its whole origin: any piece letter, any two
// squares, now and then a promotion letter; most of them no list holds.
std::string whole_origin_word(std::mt19937& rng) {
    std::string word(1, "PNBRQK"[rng() % 6]);
    for (int i = 0; i < 2; ++i) {
        word += static_cast<char>('a' + rng() % 8);
        word += static_cast<char>('1' + rng() % 8);
    }
    if (rng() % 4 == 0)
        word += "QRBN"[rng() % 4];
    return word;
}

// Over random games, now and then with a word no list may hold (castling
// of every form, a whole origin, a square off the board): every move the
// reader plays is an entry of the mover's target list, and the encoder codes
// it; a game the reader stops is stopped as an illegal move, or as too long.
TEST(play_move_words_property, every_move_played_is_in_the_list_and_every_refusal_an_illegal_move) {
    constexpr unsigned seed = 20261224;
    std::mt19937 rng(seed);
    null_sink quiet;
    int refused = 0;
    for (int g = 0; g < 300; ++g) {
        game_record source;
        random_moves(rng, source, 1 + static_cast<int>(rng() % 300));
        played_game p;
        position pos;
        init_position(pos);
        for (int i = 1; i <= source.half_moves; ++i) {
            std::string word                  = word_for(pos, source.moves[i], rng);
            constexpr const char* odd_words[] = {"O-O",  "O-O-O", "O-O+", "O-O-O#",
                                                 "O-O!", "Nh9",   "Kd4",  "O-O-O-O"};
            const unsigned odd                = rng() % 100;
            if (odd < 2)
                word = odd_words[rng() % std::size(odd_words)];
            else if (odd < 4)
                word = whole_origin_word(rng);
            p.add(word);
            make_san_move(pos, source.moves[i], quiet);
        }
        list_judge judge(p.game.codes);
        play_move_words(p.game, p.words, p.sink, &judge);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", game " + std::to_string(g));
        EXPECT_TRUE(judge.unlisted.empty()) << judge.unlisted.front();
        EXPECT_FALSE(p.game.codes.uncodable);
        EXPECT_EQ(p.game.codes.half_moves, p.game.half_moves);
        if (p.game.omitted) {
            ++refused;
            EXPECT_TRUE(
                p.game.reason == omit_reason::illegal_move
                || (p.game.reason == omit_reason::too_many_moves && p.game.half_moves == 255))
                << static_cast<int>(p.game.reason);
            EXPECT_NE(p.sink.lines, "");
        }
    }
    EXPECT_GT(refused, 30) << "the odd words should stop many games";
}

// The same over every game of the real corpus, when it is present.
TEST(play_move_words_property, every_move_of_the_real_corpus_played_is_in_the_list) {
    const std::vector<std::string> files = test::real_corpus_files();
    if (files.empty())
        GTEST_SKIP() << "no real corpus at " << test::real_corpus_dir();
    static game_record game;  // large: kept off the stack
    move_words words;
    std::size_t moves = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        buffered_file pgn;
        reset_io_state();
        open_reader(pgn, file);
        ASSERT_FALSE(io_error);
        pgn_reader reader;
        null_sink quiet;
        for (int g = 1; !input_ended(reader); ++g) {
            list_judge judge(game.codes, false);
            read_pgn_game(pgn, reader, game, words, quiet, &judge);
            ASSERT_TRUE(judge.unlisted.empty()) << "game " << g << ", " << judge.unlisted.front();
            ASSERT_FALSE(game.codes.uncodable) << "game " << g;
            ASSERT_EQ(game.codes.half_moves, game.half_moves) << "game " << g;
            if (game.omitted) {
                ASSERT_NE(game.reason, omit_reason::unencodable) << "game " << g;
            }
            moves += static_cast<std::size_t>(game.half_moves);
        }
        close_reader(pgn);
    }
    EXPECT_GT(moves, 100000u);
}

}  // namespace
}  // namespace konvert
