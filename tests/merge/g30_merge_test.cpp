// g30merge's command line, run in-process: what it prints and the exit code
// it ends with before any database is read or created.
#include "merge/g30_merge.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace konvert {
namespace {

// What one in-process run leaves behind: its return value and the full text of its two output
// streams, kept apart so that a message on the wrong stream shows up.
struct merge_result {
    int exit_code = -1;
    std::string out, err;
};

// Runs the command with two regular files in `dir` as its output descriptors. Both files are
// closed and then read back whole, so the command can write any amount without a reader at the
// other end.
merge_result run_merge(const test::temp_dir& dir, const std::vector<std::string>& args) {
    const std::string out_name = dir / "stdout", err_name = dir / "stderr";
    const int out = ::open(out_name.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_APPEND, 0644);
    const int err = ::open(err_name.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_APPEND, 0644);
    merge_result r;
    r.exit_code = run_g30merge(args, out, err);
    ::close(out);
    ::close(err);
    r.out = test::read_file(out_name);
    r.err = test::read_file(err_name);
    return r;
}

struct command_case {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    std::vector<std::string> args;  // "@" stands for the test's directory
    int exit_code;
    const char* out_start;  // what standard output begins with
    const char* err_start;  // what standard error begins with
};

class g30merge_command : public testing::TestWithParam<command_case> {};

TEST_P(g30merge_command, ends_before_reading_with_its_code_and_message) {
    const command_case& c = GetParam();
    test::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::vector<std::string> args;
    // "@NEW.G30" becomes the path of NEW.G30 in the test's directory, while "--" and "-a" pass
    // unchanged. The name "-a" is thus relative to the working directory, which must hold no such
    // database.
    for (const std::string& a : c.args)
        args.push_back(a.starts_with("@") ? dir / a.substr(1) : a);
    const merge_result r = run_merge(dir, args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    // Only the start is compared, and an empty expected start matches any output: "" in a row
    // leaves that stream unchecked.
    EXPECT_TRUE(r.out.starts_with(c.out_start)) << r.out;
    EXPECT_TRUE(r.err.starts_with(c.err_start)) << r.err;
    // Nothing of the new database is created.
    EXPECT_NE(::access((dir / "NEW.I30").c_str(), F_OK), 0);
    EXPECT_NE(::access((dir / "NEW.G30").c_str(), F_OK), 0);
}

// In the last row NEW and NEW.G30 name the same database, with and without its ending. Neither
// file exists, yet merge_is_an_input is expected rather than merge_no_file, so that finding must
// win over the missing file.
INSTANTIATE_TEST_SUITE_P(
    cases, g30merge_command,
    testing::Values(
        command_case{"help", {"--help"}, merge_done, "Usage: g30merge", ""},
        command_case{"help_after_names", {"@NEW", "@a", "-h"}, merge_done, "Usage: g30merge", ""},
        command_case{"version", {"--version"}, merge_done, "g30merge", ""},
        command_case{"unknown_option",
                     {"--fast", "@NEW", "@a"},
                     merge_usage,
                     "",
                     "g30merge: unknown option: --fast\nUsage: g30merge"},
        command_case{"no_names",
                     {},
                     merge_usage,
                     "",
                     "g30merge: needs the new database and at least one database to read\n"},
        command_case{"no_input",
                     {"@NEW"},
                     merge_usage,
                     "",
                     "g30merge: needs the new database and at least one database to read\n"},
        // After "--" a name that starts with "-" is a database: here one
        // that does not exist.
        command_case{"dash_name_after_double_dash",
                     {"--", "@NEW", "-a"},
                     merge_no_file,
                     "",
                     "g30merge: -a.I30: "},
        command_case{"input_missing", {"@NEW", "@missing"}, merge_no_file, "", "g30merge: "},
        command_case{
            "new_database_is_an_input", {"@NEW", "@NEW.G30"}, merge_is_an_input, "", "g30merge: "}),
    [](const testing::TestParamInfo<command_case>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace konvert
