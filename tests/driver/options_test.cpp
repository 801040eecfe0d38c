// The command line: options in one place, everything else a file name.
#include "driver/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace konvert {
namespace {

struct options_case {
    const char* name;
    std::vector<std::string> args;
    run_action action;
    std::vector<std::string> names;
};
const options_case cases[] = {
    {"no_arguments_asks", {}, run_action::convert, {}},
    {"one_name", {"games.pgn"}, run_action::convert, {"games.pgn"}},
    {"third_name_is_ignored", {"a.pgn", "b", "c"}, run_action::convert, {"a.pgn", "b"}},
    {"help", {"--help"}, run_action::help, {}},
    {"short_help", {"-h"}, run_action::help, {}},
    {"version", {"--version"}, run_action::version, {}},
    {"help_after_a_name", {"a.pgn", "--help"}, run_action::help, {"a.pgn"}},
    {"help_wins_over_version", {"--version", "-h"}, run_action::help, {}},
    {"double_dash_makes_names",
     {"--", "-h", "--version"},
     run_action::convert,
     {"-h", "--version"}},
    {"other_dash_words_are_names", {"-x", "--jobs"}, run_action::convert, {"-x", "--jobs"}},
};

class parse_arguments_cases : public testing::TestWithParam<options_case> {};

TEST_P(parse_arguments_cases, action_and_names) {
    const run_options options = parse_arguments(GetParam().args);
    EXPECT_EQ(options.action, GetParam().action);
    EXPECT_EQ(options.names, GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(options, parse_arguments_cases, testing::ValuesIn(cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace konvert
