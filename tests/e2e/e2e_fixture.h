// Shared pieces of the end-to-end tests: small PGN texts, the fixed lines of
// the dialogue, and the consistency check of a database. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace konvert::test {

// Runs `binary` with `args` in the directory `dir`, without input.
inline run_output run_tool(const std::string& binary, const temp_dir& dir,
                           std::vector<std::string> args) {
    run_request request;
    request.binary = binary;
    request.args   = std::move(args);
    request.cwd    = dir.path();
    return run_binary(request);
}

// One game with its tags; `moves` is the move text including the result.
inline std::string pgn_game(const std::string& white, const std::string& black,
                            const std::string& moves) {
    return "[Event \"Test\"]\n[White \"" + white + "\"]\n[Black \"" + black
           + "\"]\n[Result \"*\"]\n\n" + moves + "\n\n";
}

inline const std::string legal_moves   = "1. e4 e5 2. Nf3 Nc6 *";
inline const std::string illegal_moves = "1. e4 e5 2. Ke3 *";  // no king reaches e3

// The start-up lines up to and including the empty line after SYNTAX.
inline std::string start_up_lines() {
    return "\nKONVERT 1.0.0 - converts PGN chess games into a new G30 database\n\n"
           "SYNTAX: KONVERT source-file target-file\n\n";
}

// The progress line as it is written after a game on a pipe: from column 10.
inline std::string progress(std::int64_t examined, std::int64_t omitted) {
    return "\r         " + std::to_string(examined) + "  Games examined  " + std::to_string(omitted)
           + "  Games omitted";
}

inline std::uint32_t entry_at(const std::string& index, std::size_t i) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k)
        v = (v << 8) | static_cast<unsigned char>(index[4 * i + k]);
    return v;
}

// A consistent database: an index of whole entries starting with 0, rising,
// whose last entry is the games file's length. Returns the number of games.
inline std::int64_t consistent_games(const std::string& index_path, const std::string& games_path) {
    const std::string index = read_file(index_path);
    const std::string games = read_file(games_path);
    EXPECT_TRUE(file_present(index_path)) << index_path;
    EXPECT_EQ(index.size() % 4, 0u) << "the index holds a part of an entry";
    if (index.size() < 4 || index.size() % 4 != 0) {
        ADD_FAILURE() << "the index holds no whole entry";
        return -1;
    }
    const std::size_t entries = index.size() / 4;
    EXPECT_EQ(entry_at(index, 0), 0u);
    for (std::size_t i = 1; i < entries; ++i)
        EXPECT_LE(entry_at(index, i - 1), entry_at(index, i)) << "entry " << i;
    EXPECT_EQ(entry_at(index, entries - 1), games.size());
    return static_cast<std::int64_t>(entries) - 1;
}

// The counters of the last progress line in `out`, -1 when there is none.
inline void last_progress(const std::string& out, std::int64_t& examined, std::int64_t& omitted) {
    examined = omitted = -1;
    const auto words   = out.rfind("  Games examined  ");
    if (words == std::string::npos)
        return;
    auto start = out.find_last_not_of("0123456789", words - 1);
    examined   = std::stoll(out.substr(start + 1, words - start - 1));
    omitted    = std::stoll(out.substr(words + 18));
}

}  // namespace konvert::test
