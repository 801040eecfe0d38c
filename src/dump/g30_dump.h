// The g30dump tool: reads a G30 database back, checks its structure and
// writes its games as PGN, coordinate moves or JSON.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "dump/g30_export.h"
#include "dump/game_filter.h"
#include "dump/position_search.h"
#include "g30/record_key.h"

namespace konvert {

enum class dump_action : std::uint8_t { dump, check, repair, help, version, usage_error };

struct dump_options {
    dump_action action   = dump_action::dump;
    export_format format = export_format::pgn;
    std::int64_t first   = 1;  // the games selected, counted from 1
    std::int64_t last    = std::numeric_limits<std::int64_t>::max();
    bool selection       = false;        // --game or --games was given
    int jobs             = 0;            // threads to decode on; 0: one per processor
    std::string database;                // the first database named
    std::vector<std::string> databases;  // every database named, read as one sequence
    // For one database of a sequence: the games of the databases before it
    // (the numbers written are counted over the whole sequence), and whether
    // a selected game missing from this database is reported here.
    std::int64_t number_base = 0;
    bool report_missing      = true;
    // The query: games that meet the header criteria and the position search
    // (all of them when nothing is given), without later copies when
    // `unique` is set, at most `limit` of them (0: no limit); `count` writes
    // their number alone.
    game_filter filter;
    position_query search;
    bool unique          = false;
    key_fields unique_by = key_fields::game;
    std::int64_t limit   = 0;
    bool count           = false;
    std::string error;  // what is wrong with the command line, for usage_error
};

inline constexpr int max_jobs = 64;

// "--format pgn|uci|json" (or "--format=json"), "--game N", "--games A-B"
// (or "A-" for A to the end), "--check", "-j N"/"--jobs N", "--help"/"-h",
// "--version", "--repair"; "--" makes the next argument a database name. One
// database name or more: several are read as one sequence of games (the
// volumes of a run, in order). The query: the header criteria of
// game_filter.h, "--fen FEN", "--moves MOVES", "--unique" or
// "--unique=moves", "--limit N", "--count".
dump_options parse_dump_arguments(const std::vector<std::string>& args);

// The exit codes of g30dump.
enum dump_exit : int {
    dump_sound        = 0,   // every game read back, no problem found
    dump_problems     = 1,   // a structural problem was found (or a selected game is missing)
    dump_usage        = 2,   // the command line is wrong
    dump_no_file      = 66,  // a database file is missing or cannot be opened
    dump_not_writable = 73,  // a database file to repair cannot be written
    dump_io_error     = 74,  // a read failed, or the output could not be written
    dump_locked       = 75,  // a run, an append, a repair or a merge is writing the database
};

// Runs the tool with the arguments after the program's name; the games and
// the summary go to `out_fd`, problems and failures to `err_fd` as lines
// "g30dump: FILE: ...". Returns the exit code.
int run_g30dump(const std::vector<std::string>& args, int out_fd, int err_fd);

}  // namespace konvert
