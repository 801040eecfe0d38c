// The inputs of a run of several: the names as given, with each directory
// replaced by the PGN files in it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace konvert {

// True for the names of a directory's files that are taken as inputs: ".pgn",
// perhaps followed by ".gz", ".zst", ".xz" or ".bz2"; or ".zip", ".7z",
// ".tar" and ".tar.*", ".tgz" (any case).
bool is_pgn_file_name(std::string_view name);

// The first input that cannot be read, and why.
struct input_problem {
    std::string name;
    int error   = 0;      // errno; 0 with `no_pgn` set
    bool no_pgn = false;  // a directory that holds no PGN file
};

// Expands `names`: "-", a pipe and a character device stay as they are (a
// stream, read once; only its access is checked); a directory becomes its PGN files,
// sorted by name (with those of its subdirectories, in their place, when
// `recursive`); any other name must be a file that can be read, and one that
// does not exist is tried with its extension replaced by ".pgn". False at the
// first name that cannot be read, which `problem` describes.
bool expand_inputs(const std::vector<std::string>& names, bool recursive,
                   std::vector<std::string>& inputs, input_problem& problem);

}  // namespace konvert
