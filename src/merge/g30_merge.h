// The g30merge tool: writes the games of several G30 databases, in order,
// into one new database, copying the games bytes and shifting the index.
#pragma once

#include <string>
#include <vector>

namespace konvert {

// The exit codes of g30merge.
enum merge_exit : int {
    merge_done        = 0,
    merge_not_sound   = 1,   // an input is damaged or needs repair: nothing was created
    merge_usage       = 2,   // the command line is wrong
    merge_no_file     = 66,  // an input file is missing or cannot be read
    merge_not_created = 73,  // a file of the new database cannot be created
    merge_io_error    = 74,  // a read or write failed, or the games would pass 2 GiB
    merge_locked      = 75,  // another program writes the new database
    merge_is_an_input = 77,  // the new database is one of the inputs: nothing was created
};

// Runs the tool with the arguments after the program's name: NEW DATABASE...
// A summary line goes to `out_fd`, failures to `err_fd` as lines
// "g30merge: FILE: reason". Returns the exit code.
int run_g30merge(const std::vector<std::string>& args, int out_fd, int err_fd);

}  // namespace konvert
