// How names become file names on POSIX: extensions cut only in the last
// component, the directory kept as written, the bare name upper-cased.
#include "files/file_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/os_file.h"
#include "support/temp_dir.h"

namespace konvert {
namespace {

struct strip_case {
    const char* name;
    std::string given, expected;
};
// The cut is made at the first dot after the last slash: A.B.C becomes A, and a name that starts
// with a dot leaves nothing after its directory.
const strip_case strip_cases[] = {
    {"extension", "GAMES.PGN", "GAMES"},
    {"no_extension", "GAMES", "GAMES"},
    {"everything_from_the_first_dot", "A.B.C", "A"},
    {"only_an_extension", ".PGN", ""},
    {"dots_in_directories_are_kept", "../x/new.pgn", "../x/new"},
    {"dot_directory", "./games.pgn", "./games"},
    {"dotted_directory_without_extension", "db.old/games", "db.old/games"},
    {"name_beginning_with_a_dot", "/db/.hidden", "/db/"},
    {"colon_is_ordinary", "c:games.pgn", "c:games"},
};

class strip_extension_cases : public testing::TestWithParam<strip_case> {};

// strip_extension changes the string it is given, so each case works on a copy of its parameter.
TEST_P(strip_extension_cases, cuts_inside_the_last_component) {
    std::string name = GetParam().given;
    strip_extension(name);
    EXPECT_EQ(name, GetParam().expected);
}

// The case names become test names, so they have to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(file_names, strip_extension_cases, testing::ValuesIn(strip_cases),
                         [](const auto& p) { return std::string(p.param.name); });

struct split_case {
    const char* name;
    std::string given;
    std::string dir;  // "*" stands for the absolute current directory
    std::string bare;
};
// In caf\xe9-1 the escape ends at the hyphen, so \xe9 is one byte outside ASCII; it must come
// through unchanged while c, a and f become capitals. The directory part keeps its final slash, so
// directory and name can simply be joined.
const split_case split_cases[] = {
    {"absolute", "/db/new", "/db/", "NEW"},
    {"relative_directory_keeps_its_case", "Db/New", "Db/", "NEW"},
    {"no_directory_gets_the_current_one", "new", "*", "NEW"},
    {"colon_is_part_of_the_name", "a:new", "*", "A:NEW"},
    {"root", "/new", "/", "NEW"},
    {"parent_directory", "../x/new", "../x/", "NEW"},
    {"directory_alone", "db/", "db/", ""},
    {"only_a_to_z_are_upper_cased", "caf\xe9-1", "*", "CAF\xe9-1"},
    {"long_names_are_held_whole", std::string(200, 'd') + "/" + std::string(100, 'n'),
     std::string(200, 'd') + "/", std::string(100, 'N')},
};

class split_path_cases : public testing::TestWithParam<split_case> {};

TEST_P(split_path_cases, divides_directory_and_bare_name) {
    const split_case& c = GetParam();
    std::string name    = c.given;
    // Filled beforehand to show that split_path replaces the directory and does not append to it
    // or leave it alone.
    std::string dir     = "stale";
    split_path(name, dir);
    // The current directory is asked for while the test runs, as it depends on where the tests are
    // started.
    EXPECT_EQ(dir, c.dir == "*" ? current_directory() : c.dir);
    EXPECT_EQ(name, c.bare);
}

INSTANTIATE_TEST_SUITE_P(file_names, split_path_cases, testing::ValuesIn(split_cases),
                         [](const auto& p) { return std::string(p.param.name); });

struct stem_case {
    const char* name;
    std::string given, expected;
};
const stem_case stem_cases[] = {
    {"extension_cut_and_bare_name_upper_cased", "out/My.Base", "out/MY"},
    {"no_directory_stays_relative", "games.pgn", "GAMES"},
    {"directory_keeps_its_case_and_dots", "Db.old/new.x", "Db.old/NEW"},
    {"only_a_to_z_are_upper_cased", "caf\xe9-1", "CAF\xe9-1"},
    {"directory_alone", "out/", "out/"},
};

class database_stem_cases : public testing::TestWithParam<stem_case> {};

TEST_P(database_stem_cases, names_the_files_as_konvert_creates_them) {
    EXPECT_EQ(database_stem(GetParam().given), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(file_names, database_stem_cases, testing::ValuesIn(stem_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(would_replace, compares_files_where_they_exist_and_names_otherwise) {
    test::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string input = dir / "GAMES.G30";
    ASSERT_TRUE(test::write_file(input, "[Event \"x\"]\n"));
    // Holds the same bytes as the input, so the expected false shows that files are told apart by
    // identity and not by content.
    ASSERT_TRUE(test::write_file(dir / "other.pgn", "[Event \"x\"]\n"));
    // A second name for the same file. Comparing the paths as text would miss it, yet writing to
    // it would overwrite the input.
    ASSERT_EQ(::link(input.c_str(), (dir / "linked.G30").c_str()), 0);

    struct replace_case {
        const char* name;
        std::string output;
        bool replaces;
    };
    // GAMES.I30 is never created, so for that case only the names can decide; the other outputs
    // exist and are compared as files.
    const replace_case cases[] = {
        {"same_name", input, true},
        {"same_file_by_another_path", dir / "./GAMES.G30", true},
        {"hard_link", dir / "linked.G30", true},
        {"another_file", dir / "other.pgn", false},
        {"new_file", dir / "GAMES.I30", false},
    };
    for (const replace_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(would_replace(input, c.output), c.replaces);
    }
}

}  // namespace
}  // namespace konvert
