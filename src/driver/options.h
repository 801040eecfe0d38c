// The command line: the options and the file names, read in this one place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "g30/record_key.h"

namespace konvert {

enum class run_action {
    convert,
    help,
    version,
    usage_error,  // an option with a value it cannot take; `problem` says which
};

// The number of worker threads a run may ask for.
inline constexpr int max_jobs = 256;

struct run_options {
    run_action action = run_action::convert;
    // The names as given: the PGN file and the database, or with `output`
    // the inputs.
    std::vector<std::string> names;
    // The database of -o/--output; its inputs are then all the names.
    std::string output;
    bool has_output = false;
    bool quiet      = false;  // -q/--quiet: no progress line
    bool recursive  = false;  // -r/--recursive: directories with their subdirectories
    // Worker threads for the games: 1 is the one-thread run, 0 the machine's
    // processors.
    int jobs = 0;
    // With `unique`, a game whose record is a copy of one written before
    // (the same moves, players and year; the same moves alone with
    // key_fields::moves) is not written but counted as omitted.
    bool unique          = false;
    key_fields unique_by = key_fields::game;
    std::string problem;  // for usage_error: the line that names the argument
};

// "--help" and "-h" ask for the usage, "--version" for the banner line;
// "--jobs N", "--jobs=N", "-j N" and "-jN" set the worker threads (N from 0
// to max_jobs); "-o DATABASE", "-oDATABASE", "--output DATABASE" and
// "--output=DATABASE" name the database of several inputs; "-q"/"--quiet"
// and "-r"/"--recursive" are switches; "--unique" and "--unique=moves" keep
// the first copy of each game; "--" makes every later argument a name (for a
// file called "-h"). Any other argument is a file name ("-" included:
// standard input). Without -o, more than two names, and "-" without a
// database name, are usage errors.
run_options parse_arguments(const std::vector<std::string>& args);

// The one-line credit banner, without a line end.
std::string_view banner_line();
// The usage and what the program does, with line ends.
std::string_view usage_text();

}  // namespace konvert
