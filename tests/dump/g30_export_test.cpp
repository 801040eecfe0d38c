// Decoded games written as PGN, coordinate moves and JSON: exact texts for
// known records, and PGN that our own reader turns back into the same bytes.
#include "dump/g30_export.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "g30/g30_decoder.h"
#include "g30/g30_encoder.h"
#include "pgn/game_reader.h"
#include "support/coded_game.h"
#include "support/g30_golden.h"
#include "support/pgn_source.h"
#include "support/random_games.h"

namespace konvert {
namespace {

// Decodes one record and returns its game as text in the given format. A record that does not
// decode gives a fixed text instead, which no test expects, so the comparison fails and shows the
// reason. The default match_ply of -1 stands for no position search, and then no comment appears
// among the moves.
std::string exported(std::span<const std::uint8_t> record, export_format format,
                     std::int64_t number = 1, int match_ply = -1) {
    // Static, so each call decodes over what the call before left behind. The test of coordinate
    // moves after a promotion depends on this: with a fresh game in each call it could not notice
    // leftovers.
    static g30_game game;
    static san_moves san;
    san_writer writer;
    // The recorder is handed to the decoder and collects the SAN moves into san while the record
    // is decoded, so write_game has to come after decode_g30_record.
    san_recorder recorder(writer, san);
    if (decode_g30_record(record, game, &recorder) != g30_status::ok)
        return "(does not decode)";
    text_out out(max_game_text);
    write_game(out, format, number, game, san, match_ply);
    return std::string(out.view());
}

struct export_case {
    std::string_view name;
    std::string_view record;  // hex
    export_format format;
    std::string_view text;
};

// The record of 1. e4 e5 with the result 1-0, and the record of a game
// without moves: White "Ab", Elo 2500, title GM, year 1995, a draw, round 3.
constexpr std::string_view e4_e5       = "80 00 08 02 01 9C 03";
constexpr std::string_view header_only = "80 15 38 00 41 31 80 38 C5 B0 0C 00";

// A missing field shows up differently in each format. PGN keeps the tags Event, Site, Date,
// Round, White and Black with question marks but leaves out WhiteElo and WhiteTitle, JSON writes
// null, and the coordinate format has no header, so a game without moves is a bare newline. The
// title GM comes out as IGM.
const export_case export_cases[] = {
    {"e4_e5_pgn", e4_e5, export_format::pgn,
     "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n"
     "[Black \"?\"]\n[Result \"1-0\"]\n[PlyCount \"2\"]\n\n1. e4 e5 1-0\n\n"},
    {"e4_e5_uci", e4_e5, export_format::uci, "e2e4 e7e5\n"},
    {"e4_e5_json", e4_e5, export_format::json,
     "{\"game\":1,\"event\":null,\"white\":null,\"black\":null,\"white_elo\":null,"
     "\"black_elo\":null,\"white_title\":null,\"black_title\":null,\"year\":null,\"round\":null,"
     "\"result\":\"1-0\",\"plies\":2,\"moves\":[\"e4\",\"e5\"],\"uci\":[\"e2e4\",\"e7e5\"]}\n"},
    {"header_only_pgn", header_only, export_format::pgn,
     "[Event \"?\"]\n[Site \"?\"]\n[Date \"1995.??.??\"]\n[Round \"3\"]\n[White \"Ab\"]\n"
     "[Black \"?\"]\n[Result \"1/2-1/2\"]\n[WhiteElo \"2500\"]\n[WhiteTitle \"IGM\"]\n"
     "[PlyCount \"0\"]\n\n1/2-1/2\n\n"},
    {"header_only_uci", header_only, export_format::uci, "\n"},
    {"header_only_json", header_only, export_format::json,
     "{\"game\":1,\"event\":null,\"white\":\"Ab\",\"black\":null,\"white_elo\":2500,"
     "\"black_elo\":null,\"white_title\":\"IGM\",\"black_title\":null,\"year\":1995,\"round\":3,"
     "\"result\":\"1/2-1/2\",\"plies\":0,\"moves\":[],\"uci\":[]}\n"},
    // No field at all: every tag shows "?", and without a result field there
    // is no Result tag (a "*" would be stored as code 4).
    {"empty_record_pgn", "80 00 00 00", export_format::pgn,
     "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n"
     "[Black \"?\"]\n[PlyCount \"0\"]\n\n*\n\n"},
};

class exporting : public testing::TestWithParam<export_case> {};

TEST_P(exporting, gives_the_exact_text) {
    const export_case& c = GetParam();
    EXPECT_EQ(exported(hex_bytes(c.record), c.format), c.text);
}

// The last argument names each test after its table entry. GoogleTest needs these names to be
// unique within the table and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(g30_export, exporting, testing::ValuesIn(export_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Encodes `game`, or fails the test.
std::vector<std::uint8_t> encoded(game_record& game) {
    // A failed encoding is recorded with the sink's messages and the function goes on, because the
    // ASSERT macros work only in functions that return void.
    collecting_sink sink;
    EXPECT_TRUE(encode_stored_game(game, sink)) << sink.lines;
    // Copies the bytes out of the game, so the result stays valid when the caller clears or
    // encodes the same game again.
    return {record_of(game).begin(), record_of(game).end()};
}

TEST(g30_export, json_escapes_quotes_backslashes_and_control_characters) {
    static game_record game;
    clear_game(game);
    game.white                             = "a\"b\\c\x01";
    const std::vector<std::uint8_t> record = encoded(game);
    EXPECT_NE(exported(record, export_format::json).find("\"white\":\"a\\\"b\\\\c\\u0001\""),
              std::string::npos);
}

TEST(g30_export, promotion_and_castling_in_every_format) {
    static game_record game;
    clear_game(game);
    // Moves are given as piece letter, from square, to square and, for a promotion, the new piece;
    // castling is O-O. The coordinate format drops the piece letter, writes the promotion in lower
    // case (g7h8n) and gives castling as the king's move e1g1.
    const char* moves[] = {"Pg2g4",  "Ph7h5", "Pg4h5", "Ng8f6", "Ph5h6", "Pe7e6", "Ph6g7", "Bf8e7",
                           "Pg7h8N", "Ke8f8", "Ng1f3", "Pa7a6", "Bf1g2", "Pa6a5", "O-O"};
    // half_moves is raised before it is used as the index, so the first move lands in moves[1] and
    // half_moves always equals the index of the last move.
    for (const char* m : moves)
        game.moves[static_cast<std::size_t>(++game.half_moves)] = m;
    const std::vector<std::uint8_t> record = encoded(game);
    EXPECT_EQ(exported(record, export_format::uci),
              "g2g4 h7h5 g4h5 g8f6 h5h6 e7e6 h6g7 f8e7 g7h8n e8f8 g1f3 a7a6 f1g2 a6a5 e1g1\n");
    // The line break is part of the expected text. Up to "8." the first line has 78 characters; a
    // blank and O-O would make it 82, so the move goes to the next line, even though this parts it
    // from its number. With no result set, the game ends in *.
    EXPECT_NE(
        exported(record, export_format::pgn)
            .find("\n\n1. g4 h5 2. gxh5 Nf6 3. h6 e6 4. hxg7 Be7 5. gxh8=N Kf8 6. Nf3 a6 7. Bg2 "
                  "a5 8.\nO-O *\n\n"),
        std::string::npos)
        << exported(record, export_format::pgn);
    EXPECT_NE(exported(record, export_format::json, 7)
                  .find("\"moves\":[\"g4\",\"h5\",\"gxh5\",\"Nf6\",\"h6\",\"e6\",\"hxg7\","
                        "\"Be7\",\"gxh8=N\",\"Kf8\",\"Nf3\",\"a6\",\"Bg2\",\"a5\",\"O-O\"]"),
              std::string::npos);
}

// ply is the half-move after which the search matched, 0 being the starting position. move_text is
// the whole move section, from its first character to the result.
struct match_case {
    std::string_view name;
    int ply;
    std::string_view move_text;
};

// The comment of a position search after each ply of a game of five, before
// the first and past the last (none); the move after it goes on without a
// number of its own when it is Black's.
const match_case match_cases[] = {
    {"before_the_first_move", 0, "{found at ply 0} 1. e4 e5 2. Nf3 Nc6 3. Bb5 *"},
    {"after_whites_first", 1, "1. e4 {found at ply 1} e5 2. Nf3 Nc6 3. Bb5 *"},
    {"after_blacks_first", 2, "1. e4 e5 {found at ply 2} 2. Nf3 Nc6 3. Bb5 *"},
    {"after_whites_second", 3, "1. e4 e5 2. Nf3 {found at ply 3} Nc6 3. Bb5 *"},
    {"after_blacks_second", 4, "1. e4 e5 2. Nf3 Nc6 {found at ply 4} 3. Bb5 *"},
    {"after_the_last", 5, "1. e4 e5 2. Nf3 Nc6 3. Bb5 {found at ply 5} *"},
    {"past_the_last", 6, "1. e4 e5 2. Nf3 Nc6 3. Bb5 *"},
    {"no_search", -1, "1. e4 e5 2. Nf3 Nc6 3. Bb5 *"},
};

class match_comment : public testing::TestWithParam<match_case> {};

TEST_P(match_comment, stands_after_its_ply) {
    const match_case& c = GetParam();
    // Shared by all the parameters of this test, so it has to be cleared first; otherwise the five
    // moves would be appended to those of the previous case.
    static game_record game;
    clear_game(game);
    for (const char* m : {"Pe2e4", "Pe7e5", "Ng1f3", "Nb8c6", "Bf1b5"})
        game.moves[static_cast<std::size_t>(++game.half_moves)] = m;
    const std::string pgn = exported(encoded(game), export_format::pgn, 1, c.ply);
    // The blank lines on both sides tie the match to the whole move section, so a comment in a
    // wrong place or a second one makes the search fail.
    EXPECT_NE(pgn.find("\n\n" + std::string(c.move_text) + "\n\n"), std::string::npos) << pgn;
}

// The prefix g30_export serves several tables in this file. The full test name also contains the
// fixture's name, which keeps them apart.
INSTANTIATE_TEST_SUITE_P(g30_export, match_comment, testing::ValuesIn(match_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// A move text that was longer in the game decoded before into the same
// place (a promotion) leaves nothing of it in the next game's coordinate
// moves.
TEST(g30_export, coordinate_moves_after_a_promotion_in_the_same_place) {
    static game_record promoting;
    clear_game(promoting);
    for (const char* m :
         {"Pg2g4", "Ph7h5", "Pg4h5", "Ng8f6", "Ph5h6", "Pe7e6", "Ph6g7", "Bf8e7", "Pg7h8Q"})
        promoting.moves[static_cast<std::size_t>(++promoting.half_moves)] = m;
    static game_record plain;
    clear_game(plain);
    for (const char* m :
         {"Pg2g4", "Ph7h5", "Pg4h5", "Ng8f6", "Ph5h6", "Pe7e6", "Ph6g7", "Bf8e7", "Ng1f3"})
        plain.moves[static_cast<std::size_t>(++plain.half_moves)] = m;
    EXPECT_EQ(exported(encoded(promoting), export_format::uci),
              "g2g4 h7h5 g4h5 g8f6 h5h6 e7e6 h6g7 f8e7 g7h8q\n");
    // Has to run after the promoting game. Both games share their first eight half-moves, and the
    // ninth goes from the five characters g7h8q to the four of g1f3; a leftover would show as
    // g1f3q.
    EXPECT_EQ(exported(encoded(plain), export_format::uci),
              "g2g4 h7h5 g4h5 g8f6 h5h6 e7e6 h6g7 f8e7 g1f3\n");
}

// The games as PGN, read back with our own reader, encode to the same bytes;
// the move text lines end before column 80.
void expect_round_trip(std::vector<game_record*> games) {
    // Each game is encoded and exported, and the texts are joined into one PGN. That text is then
    // read game by game, and each game read is encoded again and compared with the record of the
    // same index.
    std::vector<std::vector<std::uint8_t>> records;
    std::string pgn;
    for (game_record* game : games) {
        records.push_back(encoded(*game));
        pgn += exported(records.back(), export_format::pgn);
    }
    std::size_t line_start = 0;
    // Runs one step past the end so that a last line without a newline is measured too. Lines
    // starting with a bracket are taken as tags and are exempt from the limit.
    for (std::size_t i = 0; i <= pgn.size(); ++i) {
        if (i == pgn.size() || pgn[i] == '\n') {
            const std::string_view line(pgn.data() + line_start, i - line_start);
            if (!line.empty() && line.front() != '[') {
                EXPECT_LT(line.size(), 80u) << line;
            }
            line_start = i + 1;
        }
    }
    test::pgn_source source(pgn);
    // One reader goes through the whole text, so each read has to stop exactly where its game
    // ends, or the following comparisons fail as well.
    pgn_reader reader;
    static game_record back;
    static move_words words;
    for (std::size_t n = 0; n < records.size(); ++n) {
        SCOPED_TRACE("game " + std::to_string(n + 1));
        collecting_sink sink;
        read_coded_game(source.file, reader, back, words, sink);
        // From here a failure ends the whole check, since a game that was omitted or not written
        // has no record worth comparing.
        ASSERT_FALSE(back.omitted) << sink.lines;
        ASSERT_TRUE(write_g30_game(back, sink)) << sink.lines;
        EXPECT_TRUE(same_bytes(records[n], record_of(back)));
    }
    // One read beyond the last game must find the end of the input and no moves. back still held
    // the last game before this call, so a count of 0 also shows that the read resets it.
    null_sink quiet;
    read_coded_game(source.file, reader, back, words, quiet);
    EXPECT_TRUE(input_ended(reader));
    EXPECT_EQ(back.half_moves, 0);
}

struct header_case {
    std::string_view name;
    void (*set)(game_record&);
};

// Characters and values that our reader would not keep if they were written
// as stored, and values that wrapped when they were stored.
const header_case header_cases[] = {
    {"quote", [](game_record& g) { g.white = "a\"b"; }},
    {"brackets", [](game_record& g) { g.black = "[a]"; }},
    {"parentheses", [](game_record& g) { g.white = "a (b)"; }},
    {"braces", [](game_record& g) { g.source = "{a}"; }},
    {"semicolon", [](game_record& g) { g.white = "a;b"; }},
    {"question_mark_from_a_high_byte",
     [](game_record& g) {
         // The literal is split because b is a hex digit and would otherwise become part of the
         // escape. Only the low seven bits of a character are kept, so 0xBF becomes 0x3F, the
         // question mark.
         g.white =
             "\xBF"
             "b";
     }},
    {"line_feed", [](game_record& g) { g.black = "a\nb"; }},
    {"carriage_return", [](game_record& g) { g.white = "a\rb"; }},
    {"tab_and_control", [](game_record& g) { g.source = "\ta\x01\x1F\x7F"; }},
    {"high_bytes_keep_their_low_bits", [](game_record& g) { g.white = "\xE9\xA2\xA8\xDD"; }},
    {"blanks_at_both_ends", [](game_record& g) { g.black = "  a  "; }},
    {"only_blanks", [](game_record& g) { g.white = "   "; }},
    {"longest_names_and_source",
     [](game_record& g) {
         g.white  = "abcdefghijklmnopqrstuvwxy";
         g.black  = "ABCDEFGHIJKLMNOPQRSTUVWXY";
         g.source = "01234567890123456789";
     }},
    {"year_2056_stored_as_0", [](game_record& g) { g.year = 2056; }},
    {"year_1801", [](game_record& g) { g.year = 1801; }},
    {"elo_8192_stored_as_0", [](game_record& g) { g.white_elo = 8192; }},
    {"elo_above_8192", [](game_record& g) { g.black_elo = 8193 + 2500; }},
    {"round_128_stored_as_0", [](game_record& g) { g.round = 128; }},
    {"round_255", [](game_record& g) { g.round = 255; }},
    {"titles",
     [](game_record& g) {
         // GM is exported as IGM, so the bytes match only if the reader gives both spellings the
         // same code.
         g.white_title = "GM";
         g.black_title = "WFM";
     }},
    {"titles_found_inside_the_table",
     [](game_record& g) { g.white_title = "M", g.black_title = "W"; }},
    {"other_result", [](game_record& g) { g.result = " L "; }},
    {"black_won", [](game_record& g) { g.result = "0-1"; }},
    {"draw", [](game_record& g) { g.result = "1/2"; }},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// header_case. Without it a failure would print the raw bytes of the struct.
void PrintTo(const header_case& c, std::ostream* os) {
    *os << c.name;
}

class header_round_trip : public testing::TestWithParam<header_case> {};

TEST_P(header_round_trip, reads_back_into_the_same_record) {
    static game_record game;
    clear_game(game);
    // The setter runs on a cleared game, so each case differs from an empty header only in the
    // fields it names. The moves are the same two for all cases.
    GetParam().set(game);
    game.half_moves = 2;
    game.moves[1]   = "Pe2e4";
    game.moves[2]   = "Pe7e5";
    // What has to survive is the stored record, not the header as it was set. The year 2056, for
    // instance, is stored as 0, and the game read back only has to yield that 0 again.
    expect_round_trip({&game});
}

INSTANTIATE_TEST_SUITE_P(g30_export, header_round_trip, testing::ValuesIn(header_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(g30_export, random_games_read_back_into_the_same_records) {
    constexpr unsigned seed = 2718;
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    // One object for each game, because the check takes pointers to all of them at once. The array
    // never moves its elements, so the pointers stay valid.
    static std::array<game_record, 120> games;
    std::vector<game_record*> all;
    for (game_record& game : games) {
        clear_game(game);
        random_header(rng, game);
        // Long games too: 128 half-moves and more carry the extension.
        random_moves(rng, game, static_cast<int>(rng() % 256));
        all.push_back(&game);
    }
    expect_round_trip(all);
}

}  // namespace
}  // namespace konvert
