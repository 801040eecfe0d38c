// Reading a database back: the file names, the records streamed through
// buffers of any size, each kind of damage reported with its game and byte,
// and the command line of the tool.
#include "dump/g30_dump.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "dump/g30_files.h"
#include "g30/g30_encoder.h"
#include "g30/g30_reader.h"
#include "support/coded_game.h"
#include "support/dump_run.h"
#include "support/g30_golden.h"
#include "support/random_games.h"
#include "support/temp_dir.h"

namespace konvert {
namespace {

using test::temp_dir;

// The bytes as a text, for test::write_file.
std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// An index for records of the given lengths: 0, then each end offset.
std::string index_of(const std::vector<std::size_t>& lengths) {
    std::string index;
    std::uint32_t end = 0;
    // Entries are four bytes, high byte first: 19 becomes 00 00 00 13.
    const auto entry  = [&index](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            index.push_back(static_cast<char>(v >> shift & 0xFF));
    };
    // n records give n + 1 entries, and record k lies between entries k - 1 and k: lengths 7, 12
    // and 4 give 0, 7, 19, 23.
    entry(0);
    for (const std::size_t n : lengths)
        entry(end += static_cast<std::uint32_t>(n));
    return index;
}

struct name_case {
    std::string_view name;
    std::vector<std::string_view> files;  // in the directory
    std::string_view given;
    std::string_view index;  // expected, relative to the directory
};

// An extension is taken off the given name in either case of letters. The upper-cased name is
// expected where only that file exists, and with no file at all the name stays as given.
const name_case name_cases[] = {
    {"bare_name", {"x.I30", "x.G30"}, "x", "x.I30"},
    {"index_extension", {"x.I30", "x.G30"}, "x.I30", "x.I30"},
    {"games_extension_in_lower_case", {"x.I30", "x.G30"}, "x.g30", "x.I30"},
    {"upper_cased_as_konvert_names_it", {"DB.I30", "DB.G30"}, "db", "DB.I30"},
    {"only_the_bare_part_is_upper_cased", {"sub/DB.I30", "sub/DB.G30"}, "sub/db", "sub/DB.I30"},
    {"one_file_is_enough_to_find_it", {"x.G30"}, "x", "x.I30"},
    {"missing_keeps_the_name_as_given", {}, "none", "none.I30"},
};

class database_names : public testing::TestWithParam<name_case> {};

TEST_P(database_names, name_the_two_files) {
    const name_case& c = GetParam();
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ::mkdir((dir / "sub").c_str(), 0755);
    for (const std::string_view f : c.files)
        ASSERT_TRUE(test::write_file(dir / f, ""));
    const g30_names names = g30_database_names(dir / c.given);
    EXPECT_EQ(names.index, dir / c.index);
    EXPECT_EQ(names.games, (dir / c.index).replace(names.games.size() - 3, 1, "G"));
}

// gtest takes only letters, digits and underscores in a parameter's name, and each name only once
// in a suite, so the name fields must keep to that.
INSTANTIATE_TEST_SUITE_P(g30_reader, database_names, testing::ValuesIn(name_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// A database of random games written by the encoder, as the driver writes
// it: the index entries and the records one after another.
struct written_database {
    std::vector<std::vector<std::uint8_t>> records;
    temp_dir dir;
    g30_names names;

    explicit written_database(int games, unsigned seed) {
        std::mt19937 rng(seed);
        // Static, so one record serves every game and every database made; clear_game must come
        // before each fill, or the game before could show through.
        static game_record game;
        std::string bytes;
        std::vector<std::size_t> lengths;
        null_sink quiet;
        for (int n = 0; n < games; ++n) {
            clear_game(game);
            random_header(rng, game);
            random_moves(rng, game, static_cast<int>(rng() % 256));
            // EXPECT, not ASSERT: gtest's fatal assertions return from the function in a way a
            // constructor does not allow. A failure is recorded and the filling goes on.
            EXPECT_TRUE(encode_stored_game(game, quiet));
            // Copied, because the next turn refills the game the record came from.
            records.emplace_back(record_of(game).begin(), record_of(game).end());
            bytes += as_text(records.back());
            lengths.push_back(records.back().size());
        }
        names = {dir / "DB.I30", dir / "DB.G30"};
        EXPECT_TRUE(test::write_file(names.index, index_of(lengths)));
        EXPECT_TRUE(test::write_file(names.games, bytes));
    }
};

struct buffer_sizes {
    std::size_t index, games;
};

class reader_buffers : public testing::TestWithParam<buffer_sizes> {};

// Sizes that put the end of a buffer inside entries and records everywhere.
TEST_P(reader_buffers, give_every_record_whole_and_in_order) {
    const written_database db(60, 77);
    g30_reader reader(GetParam().index, GetParam().games);
    g30_files files;
    // open gives 0 on success; only then may the reader be started on the two files.
    ASSERT_EQ(files.open(db.names), 0);
    files.start(reader, db.names);
    g30_slot slot;
    std::size_t n = 0;
    // The same slot is passed to each call, so everything about a game is checked before the loop
    // asks for the next.
    for (g30_step step; (step = reader.next(slot, true)) != g30_step::end;) {
        ASSERT_EQ(step, g30_step::game);
        ASSERT_LT(n, db.records.size());
        EXPECT_EQ(slot.game, static_cast<std::int64_t>(n + 1));
        EXPECT_EQ(slot.problem, g30_problem::none);
        EXPECT_TRUE(same_bytes(db.records[n], slot.bytes)) << "game " << n + 1;
        ++n;
    }
    EXPECT_EQ(n, db.records.size());
}

// 4 and 363 hold just one entry and one record of the greatest length; 5 and 7 bytes end inside an
// entry; the last pair has room for the whole database, as 60 records take at most 60 * 363 =
// 21780 bytes.
INSTANTIATE_TEST_SUITE_P(g30_reader, reader_buffers,
                         testing::Values(buffer_sizes{4, 363}, buffer_sizes{5, 364},
                                         buffer_sizes{7, 1000}, buffer_sizes{64, 4099},
                                         buffer_sizes{1 << 16, 1 << 18}),
                         [](const auto& p) {
                             return "index_" + std::to_string(p.param.index) + "_games_"
                                    + std::to_string(p.param.games);
                         });

using test::dump_result;
using test::run_dump;

// Replaces "{I}" and "{G}" by the two file names.
std::string with_names(std::string_view text, const g30_names& names) {
    // Each search starts from the front again, so a file name must not itself contain a
    // placeholder.
    std::string out(text);
    for (std::size_t p; (p = out.find("{I}")) != std::string::npos;)
        out.replace(p, 3, names.index);
    for (std::size_t p; (p = out.find("{G}")) != std::string::npos;)
        out.replace(p, 3, names.games);
    return out;
}

// The good database: 1. e4 e5 1-0 (7 bytes), the header-only record of 12
// bytes, and the empty record (4 bytes); entries 0, 7, 19, 23.
const std::vector<std::uint8_t> e4_e5       = hex_bytes("80 00 08 02 01 9C 03");
// In each record the fourth byte is the number of half-moves: 2 in e4_e5, 0 here and in the empty
// record, which consists of its four header bytes alone.
const std::vector<std::uint8_t> header_only = hex_bytes("80 15 38 00 41 31 80 38 C5 B0 0C 00");
const std::vector<std::uint8_t> empty_game  = hex_bytes("80 00 00 00");

struct damage_case {
    std::string_view name;
    // Changes the sound contents of the two files in memory before they are written; the cases
    // give lambdas without captures, which convert to this pointer.
    void (*damage)(std::string& index, std::string& games);
    // The whole text is compared, so a report too many or in another order fails as well.
    std::string_view problems;  // standard error, with {I} and {G} for the files
};

// Entry n starts at index byte 4n with its lowest byte at 4n + 3, so i[7], i[11] and i[15] change
// the ends of games 1, 2 and 3. In the games file the records start at bytes 0, 7 and 19. Reports
// go by game, and the comparison of the last entry with the file size comes last. Cutting the
// games file to 21 bytes thus leaves game 3, which ends at 23, short by 2 and brings both lines.
const damage_case damage_cases[] = {
    {"games_file_cut_short", [](std::string&, std::string& g) { g.resize(21); },
     "g30dump: {G}: game 3, byte 19: the game ends at byte 23, past the end of the games file "
     "(21 bytes)\n"
     "g30dump: {I}: byte 12: the last entry is 23, but the games file holds 21 bytes\n"},
    {"index_cut_inside_an_entry", [](std::string& i, std::string&) { i.resize(14); },
     "g30dump: {I}: byte 12: the index ends inside an entry (2 of its 4 bytes)\n"
     "g30dump: {I}: byte 8: the last entry is 19, but the games file holds 23 bytes\n"},
    // The last byte of game 1 holds two bits of the last move; above them
    // is fill.
    {"flipped_fill_bit", [](std::string&, std::string& g) { g[6] = static_cast<char>(0x83); },
     "g30dump: {G}: game 1, byte 6: a fill bit is not 0\n"},
    {"wrong_first_byte", [](std::string&, std::string& g) { g[7] = 0; },
     "g30dump: {G}: game 2, byte 7: byte 0 is not 0x80\n"},
    // Entries 1 and 2 swapped: game 1 takes 19 bytes, game 2 ends before it
    // starts, and game 3 starts inside game 1.
    {"index_out_of_order", [](std::string& i, std::string&) { std::swap(i[7], i[11]); },
     "g30dump: {G}: game 1, byte 7: bytes behind the last move\n"
     "g30dump: {I}: game 2, byte 8: the game's entry is 7, below the entry before it (19)\n"
     "g30dump: {G}: game 3, byte 7: the game starts inside the games before it, which end at "
     "byte 19\n"},
    {"index_past_the_end", [](std::string& i, std::string&) { i[15] = 123; },
     "g30dump: {G}: game 3, byte 19: the game ends at byte 123, past the end of the games file "
     "(23 bytes)\n"
     "g30dump: {I}: byte 12: the last entry is 123, but the games file holds 23 bytes\n"},
    // The first game's problem lies in the games file, as any other game's.
    {"first_game_past_the_end", [](std::string& i, std::string&) { i[7] = 99; },
     "g30dump: {G}: game 1, byte 0: the game ends at byte 99, past the end of the games file "
     "(23 bytes)\n"
     "g30dump: {I}: game 2, byte 8: the game's entry is 19, below the entry before it (99)\n"
     "g30dump: {G}: game 3, byte 19: the game starts inside the games before it, which end at "
     "byte 99\n"},
    {"first_entry_not_0", [](std::string& i, std::string&) { i[3] = 1; },
     "g30dump: {I}: byte 0: the first entry is 1, not 0\n"
     "g30dump: {G}: game 1, byte 1: byte 0 is not 0x80\n"},
    {"empty_index", [](std::string& i, std::string&) { i.clear(); },
     "g30dump: {I}: byte 0: the index holds no entry, not even the first\n"},
    {"record_longer_than_any",
     [](std::string& i, std::string& g) {
         // 400 bytes put in at game 3 make the file 423 bytes long. The last entry becomes 423
         // too, 1 * 256 + 167, so the sizes agree and only the length 423 - 19 = 404 is reported.
         g.insert(19, 400, '\0');
         i[14] = 1, i[15] = static_cast<char>(423 - 256);
     },
     "g30dump: {G}: game 3, byte 19: the game is 404 bytes long; a record has at most 363\n"},
    // An entry equal to the one before, at the end of the games file: a
    // game of no bytes, which is no record (and does not end past the end).
    {"empty_game_at_the_end", [](std::string& i, std::string&) { i.append("\0\0\0\x17", 4); },
     "g30dump: {G}: game 4, byte 23: shorter than the four header bytes\n"},
    // The record of game 2 says 1 half-move, which the section cannot hold.
    {"half_move_count_too_high", [](std::string&, std::string& g) { g[7 + 3] = 1; },
     "g30dump: {G}: game 2, byte 19: the move section runs past the end of the record\n"},
};

void PrintTo(const damage_case& c, std::ostream* os) {
    *os << c.name;
}

class damaged_database : public testing::TestWithParam<damage_case> {};

TEST_P(damaged_database, is_reported_by_game_and_byte) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::string index = index_of({e4_e5.size(), header_only.size(), empty_game.size()});
    std::string games = as_text(e4_e5) + as_text(header_only) + as_text(empty_game);
    GetParam().damage(index, games);
    const g30_names names{dir / "D.I30", dir / "D.G30"};
    ASSERT_TRUE(test::write_file(names.index, index));
    ASSERT_TRUE(test::write_file(names.games, games));
    // Both ways of running must find the same problems: the expected text and exit code do not
    // depend on --check.
    for (const bool check : {false, true}) {
        SCOPED_TRACE(check ? "--check" : "export");
        std::vector<std::string> args{dir / "D"};
        if (check)
            args.insert(args.begin(), "--check");
        const dump_result r = run_dump(dir, args);
        EXPECT_EQ(r.exit_code, dump_problems);
        EXPECT_EQ(r.err, with_names(GetParam().problems, names));
    }
}

INSTANTIATE_TEST_SUITE_P(g30_dump, damaged_database, testing::ValuesIn(damage_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Random bytes in both files: every run ends, with problems reported as
// lines and the exit code for them.
TEST(g30_dump, random_bytes_end_in_problems_never_in_a_crash) {
    // The C++ standard fixes what mt19937 yields for a seed, so the 20 databases are the same on
    // every run, and the trace names the one that failed.
    constexpr unsigned seed = 31337;
    std::mt19937 rng(seed);
    for (int n = 0; n < 20; ++n) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", run " + std::to_string(n));
        temp_dir dir;
        ASSERT_TRUE(dir.ok());
        // The index gets 0 to 63 bytes, so it can end inside an entry, and the games file 0 to
        // 1999.
        std::string index(rng() % 64, '\0'), games(rng() % 2000, '\0');
        // About three bytes in four come out as 0, 1 or 2, so an entry such as 00 00 01 02 = 258
        // can fall inside the games file; evenly random entries would nearly always point past its
        // end.
        for (char& c : index)
            c = static_cast<char>(rng() % 4 == 0 ? rng() : rng() % 3);  // small offsets too
        for (char& c : games)
            c = static_cast<char>(rng());
        ASSERT_TRUE(test::write_file(dir / "R.I30", index));
        ASSERT_TRUE(test::write_file(dir / "R.G30", games));
        const dump_result r = run_dump(dir, {"--check", dir / "R"});
        EXPECT_EQ(r.exit_code, dump_problems) << r.err;
        EXPECT_EQ(r.err.substr(0, 9), "g30dump: ");
        EXPECT_EQ(r.err.back(), '\n');
    }
}

class sound_database : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(test::write_file(
            dir / "D.I30", index_of({e4_e5.size(), header_only.size(), empty_game.size()})));
        ASSERT_TRUE(test::write_file(dir / "D.G30",
                                     as_text(e4_e5) + as_text(header_only) + as_text(empty_game)));
    }
    temp_dir dir;
};

// Batches of games decoded on several threads give the same output, the
// problem lines in their places among the games, as one thread does.
TEST(g30_dump, every_number_of_jobs_writes_the_same) {
    written_database db(150, 1234);
    // Damage a record in the middle (a wrong first byte) and cut the last one.
    std::string games = test::read_file(db.names.games);
    // Adds up the lengths of the first 70 records, which gives the offset where game 71 starts.
    std::size_t start = 0;
    for (int n = 0; n < 70; ++n)
        start += db.records[static_cast<std::size_t>(n)].size();
    // 0 in place of the first byte 0x80 spoils game 71 alone, since its length and the index stay
    // as they were.
    games[start] = 0;
    // The last entry now lies one byte past the end of the file, so game 150 is cut short.
    games.resize(games.size() - 1);
    ASSERT_TRUE(test::write_file(db.names.games, games));
    // The range 60-100 takes in the damaged game 71 but not game 150, and still has to end with
    // the exit code for problems.
    for (const std::vector<std::string>& options : {std::vector<std::string>{},
                                                    {"--format", "json"},
                                                    {"--format", "uci"},
                                                    {"--check"},
                                                    {"--games", "60-100"}}) {
        std::vector<std::string> args = options;
        args.push_back(db.dir / "DB");
        // Put in front so that the number of jobs is args[1], which the loop over the job counts
        // overwrites.
        args.insert(args.begin(), {"-j", "1"});
        const dump_result one = run_dump(db.dir, args);
        EXPECT_EQ(one.exit_code, dump_problems);
        // Only the default output is searched, as the count of games relies on the [Event tag in
        // its text.
        if (options.empty()) {
            // On one stream the problem of game 71 follows the text of the 70
            // games before it.
            const std::string merged = run_dump(db.dir, args, true).out;
            const std::size_t line   = merged.find("g30dump: " + db.names.games + ": game 71, ");
            ASSERT_NE(line, std::string::npos);
            EXPECT_EQ(merged.substr(0, line), one.out.substr(0, line));
            const std::string before = merged.substr(0, line);
            int games_before         = 0;
            for (std::size_t p = 0; (p = before.find("[Event ", p)) != std::string::npos; ++p)
                ++games_before;
            EXPECT_EQ(games_before, 70);
        }
        // Both outputs on one stream show where a problem line falls among the games, which two
        // separate texts cannot.
        const dump_result one_merged = run_dump(db.dir, args, true);
        for (const char* jobs : {"2", "3", "8"}) {
            SCOPED_TRACE(std::string("-j ") + jobs + " " + (options.empty() ? "" : options[0]));
            args[1]                = jobs;
            const dump_result many = run_dump(db.dir, args);
            EXPECT_EQ(many.exit_code, one.exit_code);
            EXPECT_TRUE(many.out == one.out) << "standard output differs";
            EXPECT_EQ(many.err, one.err);
            EXPECT_TRUE(run_dump(db.dir, args, true).out == one_merged.out)
                << "the problem lines stand elsewhere among the games";
        }
    }
}

TEST_F(sound_database, check_prints_only_the_summary) {
    const dump_result r = run_dump(dir, {"--check", dir / "D"});
    EXPECT_EQ(r.exit_code, dump_sound);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, dir / "D.G30" + ": 3 games checked, 2 half-moves, 0 problems\n");
}

struct selection_case {
    std::string_view name;
    std::vector<std::string> args;  // before the database
    std::string_view out;           // the uci lines
    int exit_code;
};

// Option values come both behind = and as the next argument. Games 2 and 3 have no moves, so 2-3
// gives two bare line ends; game 4 does not exist, which gives no line and counts as a problem.
const selection_case selection_cases[] = {
    {"all", {"--format", "uci"}, "e2e4 e7e5\n\n\n", dump_sound},
    {"one_game", {"--format=uci", "--game", "1"}, "e2e4 e7e5\n", dump_sound},
    {"range", {"--games", "2-3", "--format", "uci"}, "\n\n", dump_sound},
    {"open_range", {"--games=1-", "--format", "uci"}, "e2e4 e7e5\n\n\n", dump_sound},
    {"past_the_last_game", {"--game", "4", "--format", "uci"}, "", dump_problems},
};

// sound_database already is a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class selecting : public sound_database, public testing::WithParamInterface<selection_case> {};

TEST_P(selecting, writes_the_games_chosen) {
    std::vector<std::string> args = GetParam().args;
    args.push_back(dir / "D");
    const dump_result r = run_dump(dir, args);
    EXPECT_EQ(r.exit_code, GetParam().exit_code) << r.err;
    EXPECT_EQ(r.out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(g30_dump, selecting, testing::ValuesIn(selection_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(sound_database, a_selected_game_that_is_missing_is_named) {
    const dump_result r = run_dump(dir, {"--game", "9", dir / "D"});
    // The message names the index file, whose four entries stand for 3 games.
    EXPECT_EQ(r.err, "g30dump: " + dir / "D.I30" + ": no game 9, the database holds 3 games\n");
}

struct usage_case {
    std::string_view name;
    std::vector<std::string> args;
    std::string_view first_line;  // of standard error
};

// Where a case is about another argument, a database name is given too, or the missing name could
// be what is reported. An --format at the end without a value is itself named as the wrong value,
// and 65 is the first number of jobs past the limit.
const usage_case usage_cases[] = {
    {"no_database", {}, "g30dump: no database named"},
    {"unknown_option", {"-x", "a"}, "g30dump: unknown option: -x"},
    {"unknown_format", {"--format", "txt", "a"}, "g30dump: --format takes pgn, uci or json: txt"},
    {"format_without_value",
     {"a", "--format"},
     "g30dump: --format takes pgn, uci or json: --format"},
    {"game_0", {"--game", "0", "a"}, "g30dump: --game takes a game number from 1: 0"},
    {"game_not_a_number", {"--game=x", "a"}, "g30dump: --game takes a game number from 1: x"},
    {"range_backwards",
     {"--games", "5-2", "a"},
     "g30dump: --games takes a range of game numbers A-B or A-: 5-2"},
    {"jobs_not_a_number",
     {"-j", "many", "a"},
     "g30dump: --jobs takes a number of threads from 0 to 64: many"},
    {"too_many_jobs",
     {"--jobs=65", "a"},
     "g30dump: --jobs takes a number of threads from 0 to 64: 65"},
    {"range_without_dash",
     {"--games", "5", "a"},
     "g30dump: --games takes a range of game numbers A-B or A-: 5"},
};

class usage_errors : public testing::TestWithParam<usage_case> {};

// The database a is not made here; expecting dump_usage and not dump_no_file requires that the
// arguments are judged before the files are looked for.
TEST_P(usage_errors, name_the_argument_then_give_the_usage) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const dump_result r = run_dump(dir, GetParam().args);
    EXPECT_EQ(r.exit_code, dump_usage);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), GetParam().first_line);
    EXPECT_NE(r.err.find("\nUsage: g30dump"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(g30_dump, usage_errors, testing::ValuesIn(usage_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(g30_dump, a_missing_file_is_named_with_the_reason) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    // Four zero bytes are a whole index, the single entry 0 of a database without games, so only
    // the absent games file is left to report.
    ASSERT_TRUE(test::write_file(dir / "ONLY.I30", std::string(4, '\0')));
    const dump_result r = run_dump(dir, {dir / "ONLY"});
    EXPECT_EQ(r.exit_code, dump_no_file);
    EXPECT_EQ(r.err, "g30dump: " + dir / "ONLY.G30" + ": No such file or directory\n");
}

}  // namespace
}  // namespace konvert
