// How a run ends, and the one place where that becomes the process's exit code.
#pragma once

namespace konvert {

enum class exit_status {
    completed,       // 0: the run went through; omitted games and a key-press stop included
    usage_error,     // 64: an option with a value it cannot take
    refused,         // 77: a database or log file would replace the PGN input
    source_missing,  // 66: no PGN file of the given name (after " Does not exist")
    open_failed,     // 73: the PGN file could not be opened or a database file not created
    damaged,         // 65: the database to append to is damaged or needs repair
    locked,          // 75: another program writes the database
    io_failed,       // 74: a read or write failed during the run
    unavailable,     // 69: an input's decompressor library cannot be loaded
    runtime_error,   // the error number: standard input or output, or the log, failed
    interrupted,     // 128 + the signal: a stop signal ended the run
};

struct run_result {
    exit_status status = exit_status::completed;
    int number         = 0;  // the error number (runtime_error) or the signal (interrupted)
};

// The exit code of a run. A run-time error ends with its error number, unless
// that number is one of the fixed codes above or outside 1 to 125 (the shell
// keeps 126 and up for itself): then with 125.
int process_exit_code(const run_result& result);

}  // namespace konvert
