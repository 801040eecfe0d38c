// Finding games: each header criterion at its edges over a small database of
// fixture games, the count and the limit, the first copy of each game, and
// the queries refused before anything is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dump/game_filter.h"
#include "support/dump_run.h"
#include "support/pgn_database.h"
#include "support/temp_dir.h"

namespace konvert {
namespace {

using test::dump_result;
using test::run_dump;
using test::temp_dir;

// Game 2 holds the values that wrap when stored: the year 2056 is stored as
// 1800, White's Elo 8192 as 0. Game 3 has no header fields but its result.
constexpr std::string_view fixture_games =
    "[Event \"World Championship\"]\n[Date \"2013.11.09\"]\n[White \"Carlsen, Magnus\"]\n"
    "[Black \"Anand, Viswanathan\"]\n[Result \"1/2-1/2\"]\n[WhiteElo \"2870\"]\n"
    "[BlackElo \"2775\"]\n[WhiteTitle \"GM\"]\n[BlackTitle \"GM\"]\n\n1. e4 e5 1/2-1/2\n\n"
    "[Event \"Tata Steel\"]\n[Date \"2056.01.01\"]\n[White \"anand\"]\n[Black \"CARLSEN\"]\n"
    "[Result \"0-1\"]\n[WhiteElo \"8192\"]\n[BlackElo \"2500\"]\n[WhiteTitle \"IM\"]\n\n"
    "1. d4 d5 0-1\n\n"
    "[Result \"1-0\"]\n\n1. e4 1-0\n\n"
    "[Event \"Blitz Open\"]\n[Date \"1801.??.??\"]\n[White \"Polgar, Judit\"]\n"
    "[Black \"Smith\"]\n[Result \"*\"]\n[WhiteElo \"2735\"]\n[BlackElo \"2735\"]\n"
    "[WhiteTitle \"WGM\"]\n\n1. c4 *\n\n"
    "[Event \"Club\"]\n[White \"Smith\"]\n[Black \"Jones\"]\n[Result \"1-0\"]\n\n"
    "1. f3 e5 2. g4 Qh4 1-0\n\n";

// The numbers of the games in JSON lines, as "1 2 ".
std::string game_numbers(const std::string& json) {
    std::string numbers;
    // The loop has no step of its own: p moves past the 8 characters of the key, then over the
    // digits, and the next search starts there. A line beginning {"game":12, adds "12 " to the
    // result.
    for (std::size_t p = 0; (p = json.find("{\"game\":", p)) != std::string::npos;) {
        p += 8;
        // Needs no check of the length, since indexing a std::string at its size gives a null
        // character, which is not a digit.
        while (json[p] >= '0' && json[p] <= '9')
            numbers.push_back(json[p++]);
        numbers.push_back(' ');
    }
    return numbers;
}

// Each test gets its own temporary directory with the fixture games stored as database F. The
// plain tests and the table of filters both build on this.
class fixture_database : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        test::write_pgn_database(fixture_games, dir / "F");
        // A query without criteria has to give all five games. If it does not, this fatal failure
        // keeps the test body from running, so a broken database is not mistaken for a broken
        // filter.
        ASSERT_EQ(found({}), "1 2 3 4 5 ");
    }
    // The games a query selects.
    std::string found(std::vector<std::string> args) {
        // The query's own arguments come first and the database name last. JSON is chosen because
        // its lines carry the game number that game_numbers picks out.
        args.insert(args.end(), {"--format", "json", dir / "F"});
        const dump_result r = run_dump(dir, args);
        // Holds for queries that select nothing as well: an empty result is still a success with
        // exit code 0 and nothing on standard error.
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return game_numbers(r.out);
    }
    temp_dir dir;
};

// games uses the form that game_numbers returns, with a blank after each number, and is empty when
// no game is selected.
struct filter_case {
    std::string_view name;
    std::vector<std::string> args;
    std::string_view games;
};

// Ratings have to fit for both players: 2735-2775 leaves out game 1, whose White has 2870, and
// keeps game 4 with 2735 twice. A missing field never matches, not even a lone star, an empty
// pattern or a minimum of 0, which is why game 3 is absent there. Wrapped values are compared as
// stored, so 2013-2056 does not find game 2, whose year counts as 1800. The games have 2, 2, 1, 1
// and 4 half-moves, so 1-2 drops only the last.
const filter_case filter_cases[] = {
    {"player_on_either_side", {"--player", "carlsen"}, "1 2 "},
    {"player_letters_of_either_case", {"--player", "CaRlSeN"}, "1 2 "},
    {"player_matches_anywhere_in_the_name", {"--player", "magnus"}, "1 "},
    {"white_only", {"--white", "carlsen"}, "1 "},
    {"black_only", {"--black", "carlsen"}, "2 "},
    {"star_for_a_run", {"--white", "c*sen"}, "1 "},
    {"star_for_an_empty_run", {"--white", "carl*sen"}, "1 "},
    {"question_mark_for_one_character", {"--white", "c?rlsen"}, "1 "},
    {"question_mark_not_for_none", {"--white", "carl?sen"}, ""},
    {"star_alone_needs_the_name", {"--white", "*"}, "1 2 4 5 "},
    {"empty_pattern_needs_the_field", {"--event", ""}, "1 2 4 5 "},
    {"pattern_longer_than_the_name", {"--black", "smithsonian"}, ""},
    {"event", {"--event", "open"}, "4 "},
    {"year_alone", {"--year", "2013"}, "1 "},
    {"year_range_edges", {"--year", "1801-2013"}, "1 4 "},
    {"year_range_below", {"--year", "1802-2012"}, ""},
    {"wrapped_year_matches_its_stored_value", {"--year", "1800"}, "2 "},
    {"elo_minimum_for_both", {"--elo", "2735"}, "1 4 "},
    {"elo_range_edges", {"--elo", "2735-2775"}, "4 "},
    {"wrapped_elo_matches_its_stored_value", {"--elo", "0-2500"}, "2 "},
    {"elo_absent_never_matches", {"--elo", "0"}, "1 2 4 "},
    {"result_white_won", {"--result", "1-0"}, "3 5 "},
    {"result_draw", {"--result", "1/2-1/2"}, "1 "},
    {"result_black_won", {"--result", "0-1"}, "2 "},
    {"result_other", {"--result", "*"}, "4 "},
    {"title_gm_is_igm", {"--title", "GM"}, "1 "},
    {"title_in_lower_case", {"--title", "im"}, "2 "},
    {"title_of_white", {"--title", "WGM"}, "4 "},
    {"plies_edges", {"--plies", "1-2"}, "1 2 3 4 "},
    {"plies_one", {"--plies", "1"}, "3 4 "},
    {"plies_none", {"--plies", "0-0"}, ""},
    {"criteria_combine", {"--player", "carlsen", "--year", "2013-2056"}, "1 "},
    {"with_value_after_equals", {"--player=smith", "--result=1-0"}, "5 "},
    {"moves_and_header", {"--moves", "e4", "--result", "1-0"}, "3 "},
};

// Takes the parameter through WithParamInterface because fixture_database already derives from
// testing::Test. TestWithParam would bring in a second Test base.
class header_filter : public fixture_database, public testing::WithParamInterface<filter_case> {};

TEST_P(header_filter, selects_exactly_these_games) {
    EXPECT_EQ(found(GetParam().args), GetParam().games);
}

INSTANTIATE_TEST_SUITE_P(g30dump, header_filter, testing::ValuesIn(filter_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(fixture_database, count_prints_the_number_alone) {
    // The count has to be the same on one thread and on three. Games 3 and 5 are the ones White
    // won, hence 2.
    for (const char* jobs : {"1", "3"}) {
        const dump_result r = run_dump(dir, {"-j", jobs, "--count", "--result", "1-0", dir / "F"});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "2\n");
    }
    // No match still prints a number, 0, rather than nothing.
    EXPECT_EQ(run_dump(dir, {"--count", "--player", "nobody", dir / "F"}).out, "0\n");
}

TEST_F(fixture_database, limit_stops_after_that_many_games) {
    // Four games have one or two half-moves, and the limit keeps the first two of them. A limit
    // above the number of games changes nothing, and --count obeys the limit too: it prints 1
    // although five games would match.
    EXPECT_EQ(found({"--limit", "2", "--plies", "1-2"}), "1 2 ");
    EXPECT_EQ(found({"--limit", "9"}), "1 2 3 4 5 ");
    EXPECT_EQ(run_dump(dir, {"--count", "--limit", "1", dir / "F"}).out, "1\n");
}

TEST_F(fixture_database, a_search_marks_the_ply_of_the_match) {
    // The position is the one after 1. e4 e5, so it is reached at ply 2, and only game 1 has it.
    // The FEN stops after the side to move; the remaining fields may be left out.
    const dump_result json =
        run_dump(dir, {"--format", "json", "--fen",
                       "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w", dir / "F"});
    EXPECT_NE(json.out.find("\"plies\":2,\"match_ply\":2,\"moves\""), std::string::npos)
        << json.out;
    // Without --format the output is PGN. The two moves searched for put the comment after ply 2.
    // The check sign in Qh4+ is not in the fixture text, so the moves are written afresh rather
    // than copied from the input.
    const dump_result pgn = run_dump(dir, {"--moves", "f3 e5", dir / "F"});
    EXPECT_NE(pgn.out.find("\n1. f3 e5 {found at ply 2} 2. g4 Qh4+ 1-0\n"), std::string::npos)
        << pgn.out;
}

// first_line leaves out the program name, which the test puts in front.
struct usage_case {
    std::string_view name;
    std::vector<std::string> args;
    std::string_view first_line;  // of standard error
};

// Most messages repeat the rejected value. In a FEN rank a digit counts empty squares, so K6
// covers 1 + 6 = 7 squares and k8 covers 1 + 8 = 9, while K6P and K6X fill 8 and fail for their
// last letter. A move that does not play is named with its half-move, counted from 1: in e2e4 e2e3
// the second move is Black's, so White's pawn cannot make it.
const usage_case usage_cases[] = {
    {"year_backwards",
     {"--year", "2001-1999"},
     "--year takes a range of years A-B: 2001-1999 runs backwards"},
    {"year_not_a_number",
     {"--year", "x"},
     "--year takes a range of years A-B: x is not a range of whole numbers"},
    {"elo_backwards",
     {"--elo", "2500-2400"},
     "--elo takes a rating MIN or a range MIN-MAX: 2500-2400 runs backwards"},
    {"plies_backwards",
     {"--plies", "9-1"},
     "--plies takes a range of half-move counts A-B: 9-1 runs backwards"},
    {"unknown_result", {"--result", "2-0"}, "--result takes 1-0, 0-1, 1/2-1/2 or *: 2-0"},
    {"unknown_title", {"--title", "CM"}, "--title takes GM, IGM, IM, FM, NM, WGM, WIM or WFM: CM"},
    {"filter_without_value", {"--player"}, "--player takes a value"},
    {"fen_without_a_king",
     {"--fen", "8/8/8/8/8/8/8/K7 w - - 0 1"},
     "--fen gives Black no king: 8/8/8/8/8/8/8/K7 w - - 0 1"},
    {"fen_with_two_kings",
     {"--fen", "kk6/8/8/8/8/8/8/K7"},
     "--fen gives Black more than one king: kk6/8/8/8/8/8/8/K7"},
    {"fen_pawn_on_the_first_rank",
     {"--fen", "k7/8/8/8/8/8/8/K6P w"},
     "--fen has a pawn on the first or last rank: k7/8/8/8/8/8/8/K6P w"},
    {"fen_short_rank",
     {"--fen", "k7/8/8/8/8/8/8/K6 w"},
     "--fen has a rank of 7 squares, not 8: k7/8/8/8/8/8/8/K6 w"},
    {"fen_long_rank",
     {"--fen", "k8/8/8/8/8/8/8/K7 w"},
     "--fen has a rank of more than 8 squares: k8/8/8/8/8/8/8/K7 w"},
    {"fen_seven_ranks",
     {"--fen", "k7/8/8/8/8/8/K7 w"},
     "--fen has 7 ranks, not 8: k7/8/8/8/8/8/K7 w"},
    {"fen_odd_letter",
     {"--fen", "k7/8/8/8/8/8/8/K6X w"},
     "--fen has 'X', which is neither a piece nor a number: k7/8/8/8/8/8/8/K6X w"},
    {"fen_side",
     {"--fen", "k7/8/8/8/8/8/8/K7 x"},
     "--fen gives the side to move as x, not w or b: k7/8/8/8/8/8/8/K7 x"},
    {"fen_castling",
     {"--fen", "k7/8/8/8/8/8/8/K7 w KK"},
     "--fen has castling rights KK, not - or KQkq: k7/8/8/8/8/8/8/K7 w KK"},
    {"fen_en_passant",
     {"--fen", "k7/8/8/8/8/8/8/K7 w - e4"},
     "--fen has the en passant square e4, not - or a square of the third or sixth rank: "
     "k7/8/8/8/8/8/8/K7 w - e4"},
    {"fen_counter",
     {"--fen", "k7/8/8/8/8/8/8/K7 w - - x 1"},
     "--fen has the move counter x, not a whole number: k7/8/8/8/8/8/8/K7 w - - x 1"},
    {"fen_empty", {"--fen", ""}, "--fen takes a position in FEN, not an empty text"},
    {"moves_that_do_not_play",
     {"--moves", "e4 e5 Ke3"},
     "--moves: Ke3 (half-move 3) does not play from the position before it"},
    {"moves_by_the_wrong_side",
     {"--moves", "e2e4 e2e3"},
     "--moves: e2e3 (half-move 2) does not play from the position before it"},
    {"moves_none", {"--moves", "1."}, "--moves takes at least one move: 1."},
    {"limit_0", {"--limit", "0"}, "--limit takes a number of games from 1: 0"},
    {"unique_other", {"--unique=players"}, "--unique takes no value or =moves: --unique=players"},
    {"count_with_check", {"--count", "--check"}, "--count and --check do not go together"},
};

class bad_query : public testing::TestWithParam<usage_case> {};

// Refused before anything is read: the database named does not even exist.
TEST_P(bad_query, names_the_argument_then_gives_the_usage) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::vector<std::string> args = GetParam().args;
    // The database goes in front of the options. Placed after them, it would be taken as the value
    // of a lone --player, and the missing value would go unnoticed.
    args.insert(args.begin(), dir / "MISSING");
    const dump_result r = run_dump(dir, args);
    EXPECT_EQ(r.exit_code, dump_usage);
    EXPECT_EQ(r.out, "");
    // Compares only the first line, which has to name the argument. The usage may follow on later
    // lines, and the leading newline in the next check makes sure that it starts a line of its
    // own.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "g30dump: " + std::string(GetParam().first_line));
    EXPECT_NE(r.err.find("\nUsage: g30dump"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(g30dump, bad_query, testing::ValuesIn(usage_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Games played again under other names and in other years: the same moves
// with the same players and year are a copy, the moves alone a copy for
// --unique=moves.
TEST(g30dump_unique, keeps_the_first_copy) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string a = "[White \"A\"]\n[Black \"B\"]\n[Date \"1990.01.01\"]\n\n1. e4 e5 *\n\n";
    const std::string a_later =
        "[White \"A\"]\n[Black \"B\"]\n[Date \"1991.01.01\"]\n\n1. e4 e5 *\n\n";
    const std::string a_swapped =
        "[White \"B\"]\n[Black \"A\"]\n[Date \"1990.01.01\"]\n\n1. e4 e5 *\n\n";
    const std::string a_event =
        "[Event \"X\"]\n[White \"A\"]\n[Black \"B\"]\n[Date \"1990.01.01\"]\n\n1. e4 e5 1-0\n\n";
    const std::string b = "[White \"A\"]\n[Black \"B\"]\n[Date \"1990.01.01\"]\n\n1. e4 e6 *\n\n";
    // The order gives the numbers: 1 a, 2 b, 3 a_later, 4 a, 5 a_swapped, 6 a_event, 7 b.
    test::write_pgn_database(a + b + a_later + a + a_swapped + a_event + b, dir / "U");
    const auto numbers = [&](const char* unique) {
        return game_numbers(run_dump(dir, {unique, "--format", "json", dir / "U"}).out);
    };
    // Games 4 and 6 are copies of 1, since a different event or result does not make a new game,
    // and 7 is a copy of 2. Another year (3) or swapped players (5) do count as new. By moves
    // alone only e4 e5 and e4 e6 remain.
    EXPECT_EQ(numbers("--unique"), "1 2 3 5 ");
    EXPECT_EQ(numbers("--unique=moves"), "1 2 ");
}

// The first copy wins whatever the number of threads, also across batches:
// 100 random games, then the same records again in another order.
TEST(g30dump_unique, is_the_same_on_every_number_of_threads) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    // The seed is fixed, so a failure can be repeated.
    std::mt19937 rng(2718);
    std::string pgn;
    std::vector<std::string> games;
    for (int n = 0; n < 100; ++n) {
        std::string moves;
        // Short openings from a few choices, so that some repeat by chance.
        const char* first[] = {"e4", "d4", "c4", "Nf3"};
        // Four first moves, five replies and three names for White allow at most 60 different
        // games, so 100 draws are sure to contain repeats even before the second half is added.
        const char* reply[] = {"e5", "d5", "c5", "Nf6", "e6"};
        moves               = std::string("1. ") + first[rng() % 4] + " " + reply[rng() % 5];
        games.push_back("[White \"W" + std::to_string(rng() % 3) + "\"]\n\n" + moves + " *\n\n");
    }
    // The second half holds the same games shuffled, so a copy usually stands at a different
    // distance from its original.
    std::vector<std::string> again = games;
    std::shuffle(again.begin(), again.end(), rng);
    for (const auto& g : games)
        pgn += g;
    for (const auto& g : again)
        pgn += g;
    test::write_pgn_database(pgn, dir / "R");
    for (const char* unique : {"--unique", "--unique=moves"}) {
        const dump_result one = run_dump(dir, {"-j", "1", unique, "--format", "json", dir / "R"});
        // Every game of the second half is a copy of one in the first.
        std::istringstream numbers(game_numbers(one.out));
        // Numbers above 100 belong to the second half, where each game has an earlier copy, so
        // none of them may be kept. The count guards against an output without any games, which
        // would pass the loop unnoticed.
        int kept = 0;
        for (int n = 0; numbers >> n; ++kept)
            EXPECT_LE(n, 100);
        EXPECT_GT(kept, 4);
    }
    // The same games, whatever the number of threads, for every kind of
    // query; the limits fall inside a batch and across batches.
    const std::vector<std::vector<std::string>> queries = {
        {"--unique"},
        {"--unique=moves"},
        {"--unique", "--limit", "3"},
        {"--moves", "e4", "--limit", "70"},
        {"--player", "W1", "--unique=moves"},
        {"--fen", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w"},
    };
    for (const std::vector<std::string>& query : queries) {
        // The order is relied on below: args[1] is the number of threads and args[3] the format,
        // and both are overwritten in place.
        std::vector<std::string> args = {"-j", "1", "--format", "json"};
        args.insert(args.end(), query.begin(), query.end());
        args.push_back(dir / "R");
        const dump_result one = run_dump(dir, args);
        // Two empty outputs would be equal as well, so the comparisons mean something only if the
        // query finds games.
        EXPECT_FALSE(one.out.empty()) << query[0];
        for (const char* jobs : {"2", "5", "16"}) {
            SCOPED_TRACE(query[0] + " -j " + jobs);
            args[1]                = jobs;
            const dump_result many = run_dump(dir, args);
            // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both complete outputs on
            // a failure.
            EXPECT_TRUE(many.out == one.out);
            args[3]                  = "pgn";
            const dump_result as_pgn = run_dump(dir, args);
            // Runs the same query as PGN on one thread for comparison. The number of threads is
            // set again at the top of the loop, but the format has to be put back to json by hand.
            args[1]                  = "1";
            EXPECT_TRUE(as_pgn.out == run_dump(dir, args).out);
            args[3] = "json";
        }
    }
}

TEST(pattern_found, anywhere_in_the_text) {
    struct pattern_case {
        std::string_view pattern, text;
        bool found;
    };
    // A pattern may match anywhere in the text and ignores case, so c*n finds Carlsen. The pieces
    // between stars have to occur in order: a*b*c fails on aXcYb because no c follows the b. A
    // star may stand for nothing, while a question mark needs one character and so fails on an
    // empty text.
    const pattern_case cases[] = {
        {"", "", true},           {"", "x", true},           {"a", "", false},
        {"sen", "Carlsen", true}, {"c*n", "Carlsen", true},  {"c*x", "Carlsen", false},
        {"**", "", true},         {"?", "", false},          {"a?c", "xxabcxx", true},
        {"a*b*c", "aXbYc", true}, {"a*b*c", "aXcYb", false}, {"*sen", "senSEN", true},
    };
    for (const pattern_case& c : cases)
        EXPECT_EQ(pattern_found(c.pattern, c.text), c.found)
            << '"' << c.pattern << "\" in \"" << c.text << '"';
}

}  // namespace
}  // namespace konvert
