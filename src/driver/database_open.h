// Opening the two files of a database for a run, and closing them. Both files
// are made ready for writing before either is cut, so that a failure leaves
// an older database as it was; the index file carries an advisory lock for
// as long as the run writes, and a second writer is refused.
#pragma once

#include <cstdint>
#include <string>

#include "driver/game_flow.h"

namespace konvert {

struct database_names {
    std::string index;  // NAME.I30
    std::string games;  // NAME.G30
};

enum class open_problem : std::uint8_t {
    none,
    file,     // a file cannot be opened or created: `error` says why
    locked,   // another program writes the database
    damaged,  // the database to add to is damaged or needs repair: `reason`
};

struct open_outcome {
    open_problem problem = open_problem::none;
    int error            = 0;  // errno, for `file`
    std::string file;          // the file the problem lies in
    std::string reason;        // for `damaged`, the line to show
    bool appending = false;    // the games go on at the end of an existing database
};

// Replaces or creates both files, empty, and starts the two writers on them.
// Nothing is touched unless both files can be written and no other program
// holds the database's lock.
[[nodiscard]] open_outcome create_database(database_files& db, const database_names& names);

// Opens an existing database to add games at its end, after checking it: its
// index entries rise, the last one is the games file's length, and the last
// game decodes. Without either file it creates the database as
// create_database does.
[[nodiscard]] open_outcome open_database_to_append(database_files& db, const database_names& names);

// Offers every game record of the database to `copies`, in order, so that a
// run that adds to it with --unique leaves out copies of the games it holds.
// Reads as far as the database is sound; 0, or the error number of a failed
// open or read.
[[nodiscard]] int learn_stored_games(record_copies& copies, const database_names& names);

// True when both files of the database exist.
bool database_exists(const database_names& names);

// Writes what the buffers hold, the games before the index, and closes both
// files; with `sync` both are made durable, and then the directory entries.
// A failure is recorded as a failed transfer of its file.
void close_database(database_files& db, bool sync);

}  // namespace konvert
