// What a run leaves on disk: the database bytes, the log of omitted games,
// and every file of the real corpus and the bundled samples converted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace konvert::test {
namespace {

run_output convert_in(const temp_dir& dir, std::vector<std::string> args) {
    run_request request;
    request.args = std::move(args);
    request.cwd  = dir.path();
    return run_binary(request);
}

TEST(database, an_empty_pgn_file_gives_the_single_entry_0_and_no_games) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir / "empty.pgn", ""));
    const run_output r = convert_in(dir, {"empty.pgn"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, start_up_lines() + "\n" + progress(0, 0));
    EXPECT_EQ(hex_bytes(read_file(dir / "EMPTY.I30")), "00 00 00 00");
    EXPECT_TRUE(file_present(dir / "EMPTY.G30"));
    EXPECT_EQ(read_file(dir / "EMPTY.G30"), "");
    EXPECT_FALSE(file_present(dir / "empty.log"));
}

TEST(database, bytes_of_a_known_game) {
    // 1. e4 e5 with the result 1-0: four header bytes, result code 1 and the
    // fill, then the pawn on e2 as piece 12 of 16 with target 1 of 2, twice.
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir / "e4e5.pgn", "[Result \"1-0\"]\n\n1. e4 e5 1-0\n"));
    const run_output r = convert_in(dir, {"e4e5.pgn", "db"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(hex_bytes(read_file(dir / "DB.I30")), "00 00 00 00 00 00 00 07");
    EXPECT_EQ(hex_bytes(read_file(dir / "DB.G30")), "80 00 08 02 01 9C 03");
}

TEST(database, the_log_lists_omitted_games_by_number_with_cr_lf) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::string pgn;
    for (int i = 1; i <= 7; ++i) {
        const bool omit = i == 3 || i == 7;
        pgn += pgn_game("White " + std::to_string(i), i == 7 ? "" : "Black",
                        omit ? illegal_moves : legal_moves);
    }
    ASSERT_TRUE(write_file(dir / "games.pgn", pgn));
    ASSERT_TRUE(write_file(dir / "games.log", "a log of an earlier run, replaced\r\n"));
    const run_output r = convert_in(dir, {"games.pgn"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(dir / "games.log"),
              "     3    White 3 - Black\r\n"
              "     7    White 7\r\n");
    EXPECT_EQ(consistent_games(dir / "GAMES.I30", dir / "GAMES.G30"), 5);
    std::int64_t examined, omitted;
    last_progress(r.out, examined, omitted);
    EXPECT_EQ(examined, 7);
    EXPECT_EQ(omitted, 2);
    // A message lands after the progress line it interrupts; the next
    // progress line continues on the new line.
    const auto message = r.out.find(progress(2, 0) + "  ");
    ASSERT_NE(message, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("\n").append(progress(3, 1)), message), std::string::npos)
        << r.out;
}

// Every file of a directory of PGN files converts without a crash into a
// consistent database that holds the games the progress line counts.
void convert_every_file(const std::string& corpus) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
        if (entry.path().extension() == ".pgn")
            files.push_back(entry.path());
    ASSERT_FALSE(files.empty()) << "no PGN file in " << corpus;
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        temp_dir dir;
        ASSERT_TRUE(dir.ok());
        // Through a link, so that the log beside the PGN file is written here
        // and never into the corpus.
        const std::string link = dir / file.filename().string();
        std::filesystem::create_symlink(file, link);
        const run_output r = convert_in(dir, {link, "db"});
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::int64_t examined, omitted;
        last_progress(r.out, examined, omitted);
        EXPECT_GE(examined, 0);
        EXPECT_EQ(consistent_games(dir / "DB.I30", dir / "DB.G30"), examined - omitted);
        const std::string name = file.filename().string();
        EXPECT_EQ(file_present(dir / (name.substr(0, name.find('.')) + ".log")), omitted > 0);
    }
}

TEST(database, every_file_of_the_real_corpus_converts) {
    const std::string corpus = std::string(KONVERT_SHARED_DIR) + "/corpus/real";
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "the shared corpus is not here: " << corpus;
    convert_every_file(corpus);
}

TEST(database, the_bundled_samples_convert_without_an_omitted_game) {
    const std::string samples = std::string(KONVERT_SOURCE_DIR) + "/samples";
    for (const auto& entry : std::filesystem::directory_iterator(samples)) {
        if (entry.path().extension() != ".pgn")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        temp_dir dir;
        ASSERT_TRUE(dir.ok());
        const std::filesystem::path copy = dir / entry.path().filename().string();
        std::filesystem::copy_file(entry.path(), copy);
        const run_output r = convert_in(dir, {copy.string()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::int64_t examined, omitted;
        last_progress(r.out, examined, omitted);
        EXPECT_GT(examined, 0);
        EXPECT_EQ(omitted, 0) << r.out;
    }
}

}  // namespace
}  // namespace konvert::test
