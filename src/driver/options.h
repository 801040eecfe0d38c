// The command line: the options and the file names, read in this one place.
#pragma once

#include <cstdint>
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

// Offsets are read as signed 32-bit numbers: a games file stays below 2 GiB.
inline constexpr std::int64_t max_volume_size = 0x7FFFFFFF;
// A volume holds at least one game of any length.
inline constexpr std::int64_t min_volume_size = 1024;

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
    int jobs    = 0;
    bool append = false;  // add the games at the end of an existing database
    bool sync   = false;  // make the database durable before the run ends
    // The largest games file of one volume; a game that would take it
    // further goes to the next volume.
    std::int64_t volume_size = max_volume_size;
    // The report of omitted games and the file of their original text; empty
    // when not asked for.
    std::string report_name;
    std::string rejects_name;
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
// "--output=DATABASE" name the database of several inputs; "--report FILE"
// and "--rejects FILE" (or "--report=FILE", "--rejects=FILE") name the
// report and the rejects file; "-q"/"--quiet" and "-r"/"--recursive" are
// switches; "--append"/"-a" adds to an existing database; "--sync" makes the
// end durable; "--volume-size BYTES" (or "=BYTES") sets the largest games
// file of a volume (min_volume_size to max_volume_size); "--unique" and
// "--unique=moves" keep the first copy of each game; "--" makes every later
// argument a name (for a file called "-h"). Any other argument that starts
// with "-" is refused as an unknown option, "-" alone excepted (standard
// input); the rest are file names. Without -o, more than two names, and "-"
// without a database name, are usage errors.
run_options parse_arguments(const std::vector<std::string>& args);

// The one-line credit banner, without a line end.
std::string_view banner_line();
// The usage and what the program does, with line ends.
std::string_view usage_text();

}  // namespace konvert
