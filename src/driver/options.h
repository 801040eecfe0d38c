// The command line: the options and the file names, read in this one place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace konvert {

enum class run_action { convert, help, version };

struct run_options {
    run_action action = run_action::convert;
    // The PGN file and the database, as given; a third name and any further
    // one are ignored.
    std::vector<std::string> names;
};

// "--help" and "-h" ask for the usage, "--version" for the banner line; "--"
// makes every later argument a name (for a file called "-h"). Any other
// argument is a file name.
run_options parse_arguments(const std::vector<std::string>& args);

// The one-line credit banner, without a line end.
std::string_view banner_line();
// The usage and what the program does, with line ends.
std::string_view usage_text();

}  // namespace konvert
