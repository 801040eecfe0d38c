// The two files of a G30 database found by name and opened for reading.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/file_source.h"
#include "g30/g30_reader.h"

namespace konvert {

// The files of the database `name`, given with or without ".I30" or ".G30"
// (in either case). When neither file exists under the name as given, the
// name with its bare part upper-cased, as konvert makes it, is tried.
g30_names g30_database_names(std::string_view name);

// Both files of one database, open for reading.
struct g30_files {
    file_source index;
    file_source games;
    std::string failed_file;  // the file that could not be opened

    // Opens both files: 0, or the error number of the first that fails.
    [[nodiscard]] int open(const g30_names& names);
    // Starts `reader` on the opened files.
    void start(g30_reader& reader, const g30_names& names) {
        reader.start(names, index, games, games.size());
    }
};

}  // namespace konvert
