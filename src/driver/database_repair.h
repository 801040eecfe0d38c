// Leaving a consistent database after a failed transfer: every index entry
// points at a complete game, and the games file ends with the last one.
#pragma once

#include <cstdint>
#include <string>

namespace konvert {

struct repair_outcome {
    int error = 0;     // 0, or the error number of the step that failed
    std::string file;  // the file that step worked on
    std::int64_t games_kept = 0;
};

// The index file is good for its first `index_good` bytes and the games file
// for its first `games_good` (what reached each in order before its first
// failed transfer). Finds the last game that both hold whole, reading the
// entries back from the index, and cuts both files back to it. An index
// without a single whole entry is written anew with the entry 0.
repair_outcome keep_complete_games(const std::string& index_name, std::int64_t index_good,
                                   const std::string& games_name, std::int64_t games_good);

}  // namespace konvert
