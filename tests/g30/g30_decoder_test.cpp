// The decoder: known records read back, each structural problem reported
// instead of read past, and round trips: records of random games and of
// every game of the real corpus decode to exactly the header fields and
// moves stored, and any record that decodes re-encodes to the same bytes.
#include "g30/g30_decoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "chess/make_move.h"
#include "files/buffered_file.h"
#include "g30/g30_encoder.h"
#include "g30/g30_layout.h"
#include "pgn/game_reader.h"
#include "support/board_builder.h"
#include "support/coded_game.h"
#include "support/g30_golden.h"
#include "support/random_games.h"

namespace konvert {
namespace {

g30_status decode_hex(std::string_view hex, g30_game& out) {
    const std::vector<std::uint8_t> bytes = hex_bytes(hex);
    return decode_g30_record(bytes, out);
}

TEST(g30_decoder, reads_every_kind_of_header_field) {
    g30_game g;
    ASSERT_EQ(decode_hex("80 15 38 00 41 31 80 38 C5 B0 0C 00", g), g30_status::ok);
    EXPECT_EQ(g.white, "Ab");
    EXPECT_EQ(g.black, "");
    EXPECT_EQ(g.white_elo, 2500);
    EXPECT_EQ(g.black_elo, 0);
    EXPECT_EQ(title_names[g.white_title], "IGM");
    EXPECT_EQ(g.black_title, 0);
    EXPECT_EQ(g.year, 1995);
    EXPECT_EQ(result_names[g.result], "1/2");
    EXPECT_EQ(g.round, 3);
    EXPECT_EQ(g.half_moves, 0);
}

TEST(g30_decoder, replays_the_moves) {
    g30_game g;
    ASSERT_EQ(decode_hex("80 00 08 02 01 9C 03", g), g30_status::ok);
    EXPECT_EQ(result_names[g.result], "1-0");
    ASSERT_EQ(g.half_moves, 2);
    EXPECT_EQ(g.moves[1], "Pe2e4");
    EXPECT_EQ(g.moves[2], "Pe7e5");
}

// A game object is reused from record to record: decoded after other
// records, each record gives the fields and moves it gives in a new object.
void expect_same_game(const g30_game& a, const g30_game& b) {
    EXPECT_EQ(a.flags1, b.flags1);
    EXPECT_EQ(a.flags2, b.flags2);
    EXPECT_EQ(a.half_moves, b.half_moves);
    EXPECT_EQ(a.white, b.white);
    EXPECT_EQ(a.black, b.black);
    EXPECT_EQ(a.source, b.source);
    EXPECT_EQ(a.white_elo, b.white_elo);
    EXPECT_EQ(a.black_elo, b.black_elo);
    EXPECT_EQ(a.white_title, b.white_title);
    EXPECT_EQ(a.black_title, b.black_title);
    EXPECT_EQ(a.year, b.year);
    EXPECT_EQ(a.result, b.result);
    EXPECT_EQ(a.round, b.round);
    ASSERT_EQ(a.moves_decoded, b.moves_decoded);
    for (int i = 1; i <= a.moves_decoded; ++i)
        EXPECT_EQ(a.moves[static_cast<std::size_t>(i)], b.moves[static_cast<std::size_t>(i)]);
    EXPECT_EQ(a.bit_offset, b.bit_offset);
}

TEST(g30_decoder, a_reused_game_keeps_nothing_of_the_records_before) {
    constexpr std::string_view header_fields = "80 15 38 00 41 31 80 38 C5 B0 0C 00";
    constexpr std::string_view two_moves     = "80 00 08 02 01 9C 03";
    constexpr std::string_view refused       = "81 00 00 00";
    g30_game used;
    for (const std::string_view hex :
         {header_fields, two_moves, header_fields, refused, two_moves, refused}) {
        g30_game fresh;
        const g30_status expected = decode_hex(hex, fresh);
        EXPECT_EQ(decode_hex(hex, used), expected) << hex;
        expect_same_game(used, fresh);
    }
}

TEST(g30_decoder, reads_the_half_move_extension) {
    std::string hex = "80 00 00 81 01";
    for (int i = 0; i < 32; ++i)
        hex += " 42 08 45";
    hex += " 02";  // 1. Nf3 once more: 2 in 4 bits, 0 in 1 bit
    g30_game g;
    ASSERT_EQ(decode_hex(hex, g), g30_status::ok);
    ASSERT_EQ(g.half_moves, 129);
    EXPECT_EQ(g.moves[128], "Nf6g8");
    EXPECT_EQ(g.moves[129], "Ng1f3");
}

// Appends fields lowest bit first, for records no encoder would write.
struct bit_packer {
    std::vector<std::uint8_t> bytes;
    int bits = 0;
    void put(int width, unsigned value) {
        for (int i = 0; i < width; ++i, ++bits) {
            if (bits % 8 == 0)
                bytes.push_back(0);
            bytes.back() |= static_cast<std::uint8_t>((value >> i & 1) << bits % 8);
        }
    }
};

struct problem_case {
    std::string_view name;
    std::string_view hex;
    g30_status status;
    int moves_decoded;
};

const problem_case problem_cases[] = {
    {"empty", "", g30_status::too_short, 0},
    {"three_bytes", "80 00 00", g30_status::too_short, 0},
    {"no_record_mark", "81 00 00 00", g30_status::no_record_mark, 0},
    {"flag_byte_1_bit_7", "80 80 00 00", g30_status::reserved_flags, 0},
    {"flag_byte_2_bit_0", "80 00 01 00", g30_status::reserved_flags, 0},
    {"flag_byte_2_bit_6", "80 00 40 00", g30_status::reserved_flags, 0},
    {"extension_missing", "80 00 00 80", g30_status::field_past_end, 0},
    {"extension_not_1", "80 00 00 80 02", g30_status::bad_extension, 0},
    {"text_without_terminator", "80 01 00 00 41 31", g30_status::field_past_end, 0},
    {"text_without_characters", "80 01 00 00 00", g30_status::empty_text, 0},
    {"source_without_characters", "80 40 00 00 00", g30_status::empty_text, 0},
    {"elo_cut_short", "80 04 00 00 C4", g30_status::field_past_end, 0},
    {"title_code_0", "80 10 00 00 00", g30_status::unknown_code, 0},
    {"title_code_8", "80 10 00 00 08", g30_status::unknown_code, 0},
    {"result_code_5", "80 00 08 00 05", g30_status::unknown_code, 0},
    {"fill_before_the_moves_not_zero", "80 00 08 00 11", g30_status::nonzero_fill, 0},
    {"no_bits_for_the_move", "80 00 00 01", g30_status::moves_past_end, 0},
    {"second_move_cut_short", "80 00 08 02 01 9C", g30_status::moves_past_end, 1},
    // Piece 0 is the queen on d1, which has no target.
    {"piece_without_targets", "80 00 00 01 00", g30_status::no_such_target, 0},
    // After 1. Nf3 Nf6 the knight f3 has 5 targets; 7 in 3 bits is past them.
    {"target_past_the_list", "80 00 00 03 42 C8 01", g30_status::no_such_target, 2},
    {"fill_after_the_last_move_not_zero", "80 00 08 02 01 9C 07", g30_status::nonzero_fill, 2},
    {"byte_after_the_last_move", "80 00 08 02 01 9C 03 00", g30_status::trailing_bytes, 2},
    {"byte_after_the_header", "80 00 00 00 00", g30_status::trailing_bytes, 0},
};

class g30_problems : public testing::TestWithParam<problem_case> {};

TEST_P(g30_problems, reported_without_reading_past_the_end) {
    const problem_case& c = GetParam();
    // Exactly the record's bytes on the heap, so that a read past them is
    // caught by the address sanitizer.
    const std::vector<std::uint8_t> bytes = hex_bytes(c.hex);
    g30_game g;
    EXPECT_EQ(decode_g30_record(bytes, g), c.status);
    EXPECT_EQ(g.moves_decoded, c.moves_decoded);
}

INSTANTIATE_TEST_SUITE_P(g30_decoder, g30_problems, testing::ValuesIn(problem_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(g30_decoder_texts, a_text_of_more_than_255_characters_is_refused) {
    bit_packer record;
    for (const unsigned b : {0x80u, 0x01u, 0x00u, 0x00u})
        record.put(8, b);
    for (int i = 0; i < 256; ++i)
        record.put(char_width, 'a');
    record.put(char_width, 0);
    g30_game g;
    EXPECT_EQ(decode_g30_record(record.bytes, g), g30_status::text_too_long);
}

// A text is read eight characters at a time while the record and the text
// have room, then one by one: every length around those steps reads back
// whole, a text without its end stops after its last whole character, one
// of more than 255 characters is refused after its 256th, and the fields
// behind a text are read from where it ends.
struct text_case {
    std::string_view name;
    int length;          // characters written
    bool ended;          // followed by its end mark and the fields behind it
    g30_status status;
    std::int32_t bit_offset;  // where the reading stopped, for a refused text
};

class g30_decoder_text_lengths : public ::testing::TestWithParam<text_case> {};

TEST_P(g30_decoder_text_lengths, reads_the_text_and_stops_where_it_ends) {
    const text_case& t = GetParam();
    bit_packer record;
    // White's name and the round, no moves.
    for (const unsigned b : {0x80u, unsigned{flag_white}, unsigned{flag_round}, 0x00u})
        record.put(8, b);
    std::string text;
    for (int i = 0; i < t.length; ++i)
        text.push_back(static_cast<char>(i % 3 == 2 ? 0x7F : 'A' + i % 26));
    for (const char c : text)
        record.put(char_width, static_cast<unsigned char>(c));
    if (t.ended) {
        record.put(char_width, 0);
        record.put(round_width, 77);
    }
    g30_game g;
    ASSERT_EQ(decode_g30_record(record.bytes, g), t.status);
    if (t.status == g30_status::ok) {
        EXPECT_EQ(g.white.view(), text);
        EXPECT_EQ(g.round, 77);
    } else {
        EXPECT_EQ(g.bit_offset, t.bit_offset);
    }
}

constexpr std::int32_t after_chars(int n) { return 32 + char_width * n; }

INSTANTIATE_TEST_SUITE_P(
    lengths, g30_decoder_text_lengths,
    ::testing::Values(text_case{"one", 1, true, g30_status::ok, 0},
                      text_case{"seven", 7, true, g30_status::ok, 0},
                      text_case{"eight", 8, true, g30_status::ok, 0},
                      text_case{"nine", 9, true, g30_status::ok, 0},
                      text_case{"sixteen", 16, true, g30_status::ok, 0},
                      text_case{"forty", 40, true, g30_status::ok, 0},
                      text_case{"room_for_eight_less_one", 247, true, g30_status::ok, 0},
                      text_case{"room_for_eight", 248, true, g30_status::ok, 0},
                      text_case{"room_for_seven", 249, true, g30_status::ok, 0},
                      text_case{"full", 255, true, g30_status::ok, 0},
                      text_case{"one_too_many", 256, true, g30_status::text_too_long,
                                after_chars(256)},
                      text_case{"far_too_many", 300, true, g30_status::text_too_long,
                                after_chars(256)},
                      text_case{"no_end_short", 5, false, g30_status::field_past_end,
                                after_chars(5)},
                      text_case{"no_end_long", 30, false, g30_status::field_past_end,
                                after_chars(30)}),
    [](const auto& p) { return std::string(p.param.name); });

// The target lists let kings be taken, so a side can be left without any
// piece; its half-move then has no piece to name. A playout in which White
// takes whatever it can gets there.
TEST(g30_decoder_pieces, a_side_without_pieces_has_no_piece_to_move) {
    game_record game;
    clear_game(game);
    bool wiped = false;
    for (unsigned seed = 1; seed <= 50 && !wiped; ++seed) {
        std::mt19937 rng(seed);
        position pos;
        init_position(pos);
        null_sink quiet;
        long_forms choices;
        int played = 0;
        while (played < 200 && !wiped) {
            all_long_forms(pos, choices, rng);
            if (choices.count == 0)
                break;
            int pick = static_cast<int>(rng() % static_cast<unsigned>(choices.count));
            for (int i = 0; pos.white_to_move && i < choices.count; ++i) {
                move_text coord = choices.moves[i];
                position probe  = pos;
                san_to_coord(probe, coord, quiet);
                if (pos.board[square_index(coord[3] - 'a' + 1, coord[4] - '0')] != 0) {
                    pick = i;  // White takes whatever it can
                    break;
                }
            }
            game.moves[++played] = choices.moves[pick];
            make_san_move(pos, choices.moves[pick], quiet);
            wiped = true;
            for (const std::uint8_t cell : pos.board)
                wiped = wiped && (cell == 0 || !is_black(cell));
        }
        game.half_moves = static_cast<std::int16_t>(played);
    }
    ASSERT_TRUE(wiped) << "no playout left Black without pieces";
    ASSERT_LT(game.half_moves, 127);
    collecting_sink sink;
    ASSERT_TRUE(encode_stored_game(game, sink)) << sink.lines;
    std::vector<std::uint8_t> bytes(record_of(game).begin(), record_of(game).end());
    ++bytes[3];  // one half-move more, of no bits: Black has no piece
    g30_game g;
    EXPECT_EQ(decode_g30_record(bytes, g), g30_status::no_such_piece);
    EXPECT_EQ(g.moves_decoded, game.half_moves);
}

// What the record holds of each header field, from the record it was made of.
void expect_header(const game_record& game, const g30_game& g) {
    const auto stored = [](std::string_view text) {
        std::string s;
        for (const char c : text)
            if (stored_char(c))
                s += static_cast<char>(c & 0x7F);
        return s;
    };
    const auto title_code = [](std::string_view title) {
        constexpr std::pair<std::string_view, int> codes[] = {{"GM", 1},  {"IGM", 1}, {"IM", 2},
                                                              {"FM", 3},  {"NM", 4},  {"WGM", 5},
                                                              {"WIM", 6}, {"WFM", 7}};
        for (const auto& [text, code] : codes)
            if (text == title)
                return code;
        return 0;
    };
    const auto result_code = [](std::string_view result) {
        constexpr std::string_view results[] = {"", "1-0", "1/2", "0-1", " L "};
        for (int code = 1; code < 5; ++code)
            if (results[code] == result)
                return code;
        return 0;
    };
    EXPECT_EQ(g.white.view(), stored(game.white));
    EXPECT_EQ(g.black.view(), stored(game.black));
    EXPECT_EQ(g.source.view(), stored(game.source));
    EXPECT_EQ(g.white_elo, game.white_elo > 0 ? game.white_elo % 8192 : 0);
    EXPECT_EQ(g.black_elo, game.black_elo > 0 ? game.black_elo % 8192 : 0);
    EXPECT_EQ((g.flags1 & flag_white_elo) != 0, game.white_elo > 0);
    EXPECT_EQ(g.white_title, title_code(game.white_title));
    EXPECT_EQ(g.black_title, title_code(game.black_title));
    EXPECT_EQ(g.year, game.year > 1800 ? 1800 + (game.year - 1800) % 256 : 0);
    EXPECT_EQ((g.flags2 & flag_year) != 0, game.year > 1800);
    EXPECT_EQ(g.result, result_code(game.result));
    EXPECT_EQ(g.round, game.round > 0 ? game.round % 128 : 0);
    EXPECT_EQ((g.flags2 & flag_round) != 0, game.round > 0);
}

// The stored long forms, converted on a replay board as the encoder does.
void expect_moves(const game_record& game, const g30_game& g) {
    ASSERT_EQ(g.half_moves, game.half_moves);
    position replay;
    init_position(replay);
    null_sink quiet;
    for (int i = 1; i <= game.half_moves; ++i) {
        move_text coord = game.moves[i];
        san_to_coord(replay, coord, quiet);
        ASSERT_EQ(g.moves[i], coord) << "half-move " << i << " stored as " << game.moves[i].view();
        make_coord_move(replay, coord.view());
    }
}

TEST(g30_round_trip, random_games_decode_to_their_header_and_moves) {
    constexpr unsigned seed = 7301;
    std::mt19937 rng(seed);
    for (int n = 0; n < 200; ++n) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", game " + std::to_string(n));
        game_record game;
        clear_game(game);
        random_header(rng, game);
        random_moves(rng, game, static_cast<int>(rng() % 256));
        collecting_sink sink;
        ASSERT_TRUE(encode_stored_game(game, sink)) << sink.lines;
        g30_game g;
        ASSERT_EQ(decode_g30_record(record_of(game), g), g30_status::ok);
        expect_header(game, g);
        expect_moves(game, g);
        if (HasFailure())
            return;
    }
}

// A decoded record as a game record again; values stored as 0 with their
// flag set come from values that wrapped.
bool reencode(const g30_game& g, game_record& game) {
    clear_game(game);
    if (g.white.size() > game.white.capacity || g.black.size() > game.black.capacity
        || g.source.size() > game.source.capacity)
        return false;
    game.white       = g.white.view();
    game.black       = g.black.view();
    game.source      = g.source.view();
    game.white_elo   = (g.flags1 & flag_white_elo) == 0 ? 0 : g.white_elo == 0 ? 8192 : g.white_elo;
    game.black_elo   = (g.flags1 & flag_black_elo) == 0 ? 0 : g.black_elo == 0 ? 8192 : g.black_elo;
    game.white_title = title_names[g.white_title];
    game.black_title = title_names[g.black_title];
    game.year        = (g.flags2 & flag_year) == 0 ? 0 : g.year == 1800 ? 2056 : g.year;
    game.result      = result_names[g.result];
    game.round       = (g.flags2 & flag_round) == 0 ? 0 : g.round == 0 ? 128 : g.round;
    game.half_moves  = static_cast<std::int16_t>(g.half_moves);
    for (int i = 1; i <= g.half_moves; ++i)
        game.moves[i] = g.moves[i];
    null_sink quiet;
    return encode_stored_game(game, quiet);
}

// Every cut of a record is refused, and every record made by flipping one
// bit either is refused or encodes back to itself: one game has one record.
TEST(g30_corrupted, cut_records_are_refused_and_changed_ones_decode_canonically) {
    constexpr unsigned seed = 99;
    std::mt19937 rng(seed);
    for (const int length : {0, 12, 40, 90, 160}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", length " + std::to_string(length));
        game_record game;
        clear_game(game);
        random_header(rng, game);
        random_moves(rng, game, length);
        collecting_sink sink;
        ASSERT_TRUE(encode_stored_game(game, sink)) << sink.lines;
        const std::vector<std::uint8_t> record(record_of(game).begin(), record_of(game).end());
        g30_game g;
        for (std::size_t size = 0; size < record.size(); ++size) {
            const std::vector<std::uint8_t> cut(record.begin(), record.begin() + size);
            EXPECT_NE(decode_g30_record(cut, g), g30_status::ok) << "cut to " << size;
        }
        static game_record again;
        for (std::size_t bit = 0; bit < record.size() * 8; ++bit) {
            std::vector<std::uint8_t> changed = record;
            changed[bit / 8] ^= static_cast<std::uint8_t>(1 << bit % 8);
            if (decode_g30_record(changed, g) != g30_status::ok || !reencode(g, again))
                continue;
            EXPECT_TRUE(same_bytes(changed, record_of(again))) << "bit " << bit << " flipped";
            if (HasFailure())
                return;
        }
    }
}

// Every game of the real corpus that the reader accepts.
TEST(g30_round_trip, every_game_of_the_real_corpus) {
    const std::filesystem::path dir = std::filesystem::path(KONVERT_SHARED_DIR) / "corpus" / "real";
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << dir << " is absent";
    int written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".pgn")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        reset_io_state();
        buffered_file pgn;
        open_reader(pgn, entry.path().string());
        ASSERT_FALSE(io_error);
        pgn_reader reader;
        static game_record game;
        static move_words words;
        null_sink quiet;
        for (int n = 1; !input_ended(reader); ++n) {
            read_coded_game(pgn, reader, game, words, quiet);
            if (game.omitted || game.half_moves == 0)
                continue;
            SCOPED_TRACE("game " + std::to_string(n) + ", " + std::string(game.players.view()));
            collecting_sink sink;
            ASSERT_TRUE(write_g30_game(game, sink)) << sink.lines;
            g30_game g;
            ASSERT_EQ(decode_g30_record(record_of(game), g), g30_status::ok);
            expect_header(game, g);
            expect_moves(game, g);
            ++written;
        }
        close_reader(pgn);
    }
    EXPECT_GT(written, 0);
}

}  // namespace
}  // namespace konvert
