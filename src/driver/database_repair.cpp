// Cutting the database back to its complete games.
#include "driver/database_repair.h"

#include <array>
#include <cstddef>

#include "platform/os_file.h"

namespace konvert {

namespace {

struct last_whole_game {
    std::int64_t games  = -1;  // the number of games; -1: no whole entry
    std::int64_t offset = 0;   // their end in the games file
};

// Reads the index's first `entries` entries and finds the last one (each the
// end of a game, rising) that the good part of the games file holds.
int find_last_whole_game(const std::string& index_name, std::int64_t entries,
                         std::int64_t games_good, last_whole_game& last) {
    os_file file;
    if (const int error = os_open_read(index_name, file); error != 0)
        return error;
    std::array<unsigned char, 4096> block;
    std::int64_t entry = 0;
    int error          = 0;
    while (entry < entries) {
        std::size_t count = 0;
        error             = os_read(file, block.data(), block.size(), count);
        if (error != 0 || count < 4)
            break;
        for (std::size_t i = 0; i + 4 <= count && entry < entries; i += 4, ++entry) {
            const std::int64_t offset = (std::int64_t{block[i]} << 24) | (block[i + 1] << 16)
                                        | (block[i + 2] << 8) | block[i + 3];
            if (offset > games_good) {
                entry = entries;
                break;
            }
            last.games  = entry;
            last.offset = offset;
        }
    }
    os_close(file);
    return error;
}

}  // namespace

repair_outcome keep_complete_games(const std::string& index_name, std::int64_t index_good,
                                   const std::string& games_name, std::int64_t games_good) {
    repair_outcome outcome;
    last_whole_game last;
    outcome.file  = index_name;
    outcome.error = find_last_whole_game(index_name, index_good / 4, games_good, last);
    if (outcome.error != 0)
        return outcome;
    if (last.games < 0) {
        // Not even the entry 0 arrived: an empty games file and a new index.
        outcome.file = games_name;
        if ((outcome.error = os_truncate(games_name, 0)) != 0)
            return outcome;
        outcome.file = index_name;
        os_file index;
        if ((outcome.error = os_create(index_name, index)) != 0)
            return outcome;
        static constexpr unsigned char zero[4] = {0, 0, 0, 0};
        std::size_t written                    = 0;
        outcome.error                          = os_write(index, zero, sizeof zero, written);
        if (const int close_error = os_close(index); outcome.error == 0)
            outcome.error = close_error;
        return outcome;
    }
    outcome.games_kept = last.games;
    outcome.file       = games_name;
    if ((outcome.error = os_truncate(games_name, last.offset)) != 0)
        return outcome;
    outcome.file  = index_name;
    outcome.error = os_truncate(index_name, 4 * (last.games + 1));
    return outcome;
}

}  // namespace konvert
