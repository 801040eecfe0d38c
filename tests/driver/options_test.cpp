// The command line: options in one place, everything else a file name.
#include "driver/options.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace konvert {
namespace {

// Rows may leave out the last three fields, and then expect what a command line without those
// options gives: jobs 0, no unique, and key_fields::game.
struct options_case {
    const char* name;
    std::vector<std::string> args;
    run_action action;
    std::vector<std::string> names;
    int jobs             = 0;
    bool unique          = false;
    key_fields unique_by = key_fields::game;
};
// Each row gives the arguments and what must come out of them. Names keep their order, wherever
// the options stand between them, and a request for help or the version does not discard names or
// jobs: "a.pgn --help" still yields the name, and "-j 2 --help" still yields 2.
const options_case cases[] = {
    {"no_arguments_asks", {}, run_action::convert, {}},
    {"one_name", {"games.pgn"}, run_action::convert, {"games.pgn"}},
    {"standard_input_and_database", {"-", "db"}, run_action::convert, {"-", "db"}},
    {"help", {"--help"}, run_action::help, {}},
    {"short_help", {"-h"}, run_action::help, {}},
    {"version", {"--version"}, run_action::version, {}},
    {"help_after_a_name", {"a.pgn", "--help"}, run_action::help, {"a.pgn"}},
    {"help_wins_over_version", {"--version", "-h"}, run_action::help, {}},
    {"double_dash_makes_names", {"--", "-h", "-j"}, run_action::convert, {"-h", "-j"}},
    {"dash_words_after_double_dash_are_names",
     {"--", "-x", "--colour"},
     run_action::convert,
     {"-x", "--colour"}},
    // The report options take their value, which is never a name.
    {"report_and_rejects",
     {"--report", "r.json", "a.pgn", "--rejects=x.pgn"},
     run_action::convert,
     {"a.pgn"}},
    // The jobs option in each of its spellings; its value is never a name.
    {"jobs_value_apart", {"-j", "3", "a.pgn"}, run_action::convert, {"a.pgn"}, 3},
    {"jobs_value_joined", {"a.pgn", "-j12"}, run_action::convert, {"a.pgn"}, 12},
    {"long_jobs_value_apart",
     {"--jobs", "1", "a.pgn", "b"},
     run_action::convert,
     {"a.pgn", "b"},
     1},
    {"long_jobs_with_equals", {"--jobs=256", "a.pgn"}, run_action::convert, {"a.pgn"}, 256},
    {"jobs_0_is_the_default", {"-j", "0"}, run_action::convert, {}, 0},
    {"last_jobs_wins", {"-j2", "-j", "5"}, run_action::convert, {}, 5},
    {"jobs_with_help", {"-j", "2", "--help"}, run_action::help, {}, 2},
    {"unique", {"--unique", "a.pgn"}, run_action::convert, {"a.pgn"}, 0, true},
    {"unique_by_moves",
     {"a.pgn", "--unique=moves"},
     run_action::convert,
     {"a.pgn"},
     0,
     true,
     key_fields::moves},
};

// The database of several inputs and the switches that go with it.
TEST(options, output_names_the_database_and_every_name_is_an_input) {
    // The four spellings of the output option: short with its value apart or joined, long with an
    // equals sign or apart. Its place among the names varies too, and the result must be the same
    // for all of them.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"-o", "out/db", "a.pgn", "-", "dir"},
                                               {"a.pgn", "-oout/db", "-", "dir"},
                                               {"--output=out/db", "a.pgn", "-", "dir"},
                                               {"a.pgn", "-", "--output", "out/db", "dir"}}) {
        const run_options options = parse_arguments(args);
        EXPECT_EQ(options.action, run_action::convert) << options.problem;
        EXPECT_TRUE(options.has_output);
        EXPECT_EQ(options.output, "out/db");
        // The output value is not among the names, and "-" stays an input like the others. Without
        // the option, as in the row for standard input above, the database is given as the second
        // name instead.
        EXPECT_EQ(options.names, (std::vector<std::string>{"a.pgn", "-", "dir"}));
    }
    // The value "d" belongs to -o, which leaves "x" as the one input this option needs.
    const run_options switches = parse_arguments({"-q", "--recursive", "-o", "d", "x"});
    EXPECT_TRUE(switches.quiet);
    EXPECT_TRUE(switches.recursive);
    // A parse without the switch shows that quiet is off by default, so the check above cannot
    // pass by accident.
    EXPECT_FALSE(parse_arguments({"a"}).quiet);
}

class parse_arguments_cases : public testing::TestWithParam<options_case> {};

TEST_P(parse_arguments_cases, action_names_and_jobs) {
    const run_options options = parse_arguments(GetParam().args);
    EXPECT_EQ(options.action, GetParam().action);
    EXPECT_EQ(options.names, GetParam().names);
    EXPECT_EQ(options.jobs, GetParam().jobs);
    EXPECT_EQ(options.unique, GetParam().unique);
    EXPECT_EQ(options.unique_by, GetParam().unique_by);
    // A good command line leaves no problem text, also when it asks for help or the version.
    EXPECT_EQ(options.problem, "");
}

INSTANTIATE_TEST_SUITE_P(options, parse_arguments_cases, testing::ValuesIn(cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(parse_arguments, takes_the_report_and_rejects_names) {
    // One option has its value apart and the other joined with an equals sign. Were "r.json" taken
    // as a name, there would be three names without -o, which is a usage error.
    const run_options options =
        parse_arguments({"--report", "r.json", "a.pgn", "--rejects=x.pgn", "b"});
    EXPECT_EQ(options.report_name, "r.json");
    EXPECT_EQ(options.rejects_name, "x.pgn");
    EXPECT_EQ(options.names, (std::vector<std::string>{"a.pgn", "b"}));
}

// A jobs value the run cannot take, an unknown option or a file option
// without its file is a usage error naming what was given, even beside a
// request for help; the first bad one is named.
struct bad_jobs_case {
    const char* name;
    std::vector<std::string> args;
    // The whole message, compared exactly: the argument as it was typed, then the reason.
    std::string problem;
};
// The shared ends of the messages. They must stay above the table that uses them, as objects at
// namespace scope in one file are initialized in the order of their definitions; a table placed
// before them would be built from strings not yet constructed.
const std::string range = ": the number of jobs must be a whole number from 0 to 256";
const std::string unknown =
    ": unknown option (a file name that starts with \"-\" goes after \"--\")";
// Besides jobs values, the rows cover unknown options, options without their file and sets of
// names that cannot be run. A value given apart is quoted with a blank, "-j many", and a joined
// one as it stands, "-jx". A missing value has a message of its own, while an empty one after
// "--jobs=" counts as out of range. The values 257 and 99999999999 lie just above the maximum and
// far beyond 32 bits.
const bad_jobs_case bad_jobs_cases[] = {
    {"missing_value", {"a.pgn", "-j"}, "-j: needs the number of jobs"},
    {"long_missing_value", {"--jobs"}, "--jobs: needs the number of jobs"},
    {"not_a_number", {"-j", "many"}, "-j many" + range},
    {"joined_not_a_number", {"-jx"}, "-jx" + range},
    {"empty_after_equals", {"--jobs="}, "--jobs=" + range},
    {"negative", {"-j", "-2"}, "-j -2" + range},
    {"above_the_maximum", {"--jobs=257"}, "--jobs=257" + range},
    {"far_above_the_maximum", {"-j", "99999999999"}, "-j 99999999999" + range},
    {"sign", {"-j", "+4"}, "-j +4" + range},
    {"before_help", {"-j", "x", "--help"}, "-j x" + range},
    {"first_of_two", {"-jx", "-jy"}, "-jx" + range},
    // Anything else that looks like an option is refused, not taken as a name.
    {"unknown_short_option", {"-x", "a.pgn"}, "-x" + unknown},
    {"unknown_long_option", {"a.pgn", "--verbose"}, "--verbose" + unknown},
    {"unknown_unique_word", {"--unique=x", "a.pgn"}, "--unique=x" + unknown},
    {"unknown_option_beside_help", {"--help", "--colour=red"}, "--colour=red" + unknown},
    {"report_without_file", {"a.pgn", "--report"}, "--report: needs a file name"},
    {"rejects_with_empty_file", {"--rejects=", "a.pgn"}, "--rejects: needs a file name"},
    // Names the run cannot take: nothing may be created either.
    {"three_names_without_output",
     {"a.pgn", "b.pgn", "c.pgn"},
     "c.pgn: too many names; several inputs go into one database with -o DATABASE INPUT..."},
    {"standard_input_without_database",
     {"-"},
     "-: standard input needs the database name (konvert - DATABASE, or konvert -o DATABASE -)"},
    {"output_without_inputs", {"-o", "db"}, "-o db: needs at least one input to convert"},
    {"output_without_name", {"a.pgn", "-o"}, "-o: needs the name of the database"},
    {"output_empty", {"--output=", "a.pgn"}, "-o: needs the name of the database"},
};

class bad_jobs : public testing::TestWithParam<bad_jobs_case> {};

// Both the action and the text count: in the rows with --help the bad argument must win over the
// help, whether it comes before or after it.
TEST_P(bad_jobs, is_a_usage_error_that_names_the_argument) {
    const run_options options = parse_arguments(GetParam().args);
    EXPECT_EQ(options.action, run_action::usage_error);
    EXPECT_EQ(options.problem, GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(options, bad_jobs, testing::ValuesIn(bad_jobs_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// The options of a run that grows a database or writes it in volumes.
TEST(parse_arguments, append_sync_and_volume_size) {
    // The value 4096 stands apart from its option and must not be taken for a name, so exactly two
    // names remain.
    const run_options options =
        parse_arguments({"-a", "--sync", "--volume-size", "4096", "a.pgn", "db"});
    EXPECT_EQ(options.action, run_action::convert);
    EXPECT_TRUE(options.append);
    EXPECT_TRUE(options.sync);
    EXPECT_EQ(options.volume_size, 4096);
    EXPECT_EQ(options.names, (std::vector<std::string>{"a.pgn", "db"}));
    // Append is accepted without any name; unlike -o, it does not demand an input here.
    EXPECT_TRUE(parse_arguments({"--append"}).append);
    // The largest size allowed, 2147483647, is one byte below 2 GiB. It is also the size used when
    // the option is not given, as the next line shows.
    EXPECT_EQ(parse_arguments({"--volume-size=2147483647"}).volume_size, max_volume_size);
    EXPECT_EQ(parse_arguments({}).volume_size, max_volume_size);
}

// A volume must hold the longest game and its offsets must stay below 2 GiB.
TEST(parse_arguments, a_volume_size_out_of_range_is_a_usage_error) {
    // Both limits belong to the range, so the rows use the nearest values outside it, 1023 and
    // 2147483648. The latter no longer fits a signed 32-bit number.
    const std::string sizes = ": the volume size must be a number of bytes from 1024 to 2147483647";
    // Each pair holds the arguments and the full message. Unlike the jobs option, a volume size
    // without any value gets the same text as one out of range, and a unit such as in "1k" is
    // refused rather than read as 1.
    const std::vector<std::pair<std::vector<std::string>, std::string>> volume_cases = {
        {{"--volume-size", "1023"}, "--volume-size 1023" + sizes},
        {{"--volume-size=2147483648"}, "--volume-size=2147483648" + sizes},
        {{"--volume-size", "1k"}, "--volume-size 1k" + sizes},
        {{"--volume-size="}, "--volume-size=" + sizes},
        {{"--volume-size"}, "--volume-size" + sizes},
    };
    // The expected message serves as the trace, since these rows have no names of their own.
    for (const auto& [args, problem] : volume_cases) {
        SCOPED_TRACE(problem);
        const run_options options = parse_arguments(args);
        EXPECT_EQ(options.action, run_action::usage_error);
        EXPECT_EQ(options.problem, problem);
    }
}

}  // namespace
}  // namespace konvert
