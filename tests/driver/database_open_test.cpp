// Replacing a database: the new files start empty, and the old ones are let
// go by the time the database is closed, on every path (a later replacement
// too, as for a second volume).
#include "driver/database_open.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/game_flow.h"
#include "support/temp_dir.h"

namespace konvert {
namespace {

int open_descriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST(create_database, replaces_the_old_files_and_lets_them_go) {
    test::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const database_names names{dir / "DB.I30", dir / "DB.G30"};
    const database_names other{dir / "DB2.I30", dir / "DB2.G30"};
    // The old database, of a good size, so that its files take a while to go.
    ASSERT_TRUE(test::write_file(names.index, std::string(4096, '\0')));
    ASSERT_TRUE(test::write_file(names.games, std::string(std::size_t{4} << 20, 'x')));
    ASSERT_TRUE(test::write_file(other.index, std::string(64, '\0')));
    ASSERT_TRUE(test::write_file(other.games, std::string(64, 'y')));
    const int before = open_descriptors();
    {
        reset_io_state();
        database_files db;
        ASSERT_EQ(create_database(db, names).problem, open_problem::none);
        // A second replacement with the same files, as a new volume makes.
        close_database(db, false);
        ASSERT_EQ(create_database(db, other).problem, open_problem::none);
        close_database(db, false);
        EXPECT_EQ(open_descriptors(), before);
    }
    for (const std::string& name : {names.index, names.games, other.index, other.games})
        EXPECT_EQ(std::filesystem::file_size(name), 0U) << name;
    {
        // A database given up without a close lets the old files go too.
        reset_io_state();
        ASSERT_TRUE(test::write_file(names.games, std::string(std::size_t{1} << 20, 'x')));
        database_files db;
        ASSERT_EQ(create_database(db, names).problem, open_problem::none);
        close_writer(db.games_file);
        close_writer(db.index_file);
    }
    EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace konvert
