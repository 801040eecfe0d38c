// Test helper: a database written from a PGN text in memory, game by game as
// konvert writes it on one thread (an omitted game is left out, so is an
// empty rest after the last game). Header-only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "g30/g30_encoder.h"
#include "g30/g30_reader.h"
#include "pgn/game_reader.h"
#include "pgn/game_record.h"
#include "support/coded_game.h"
#include "support/pgn_source.h"
#include "support/temp_dir.h"

namespace konvert::test {

struct pgn_database {
    g30_names names;
    std::vector<std::vector<std::uint8_t>> records;  // in the order of the games
};

// Writes NAME.I30 and NAME.G30 for the games of `pgn`.
inline pgn_database write_pgn_database(std::string_view pgn, const std::string& name) {
    pgn_database db;
    db.names = {name + ".I30", name + ".G30"};
    pgn_source source(pgn);
    pgn_reader reader;
    const auto game  = std::make_unique<game_record>();
    const auto words = std::make_unique<move_words>();
    null_sink quiet;
    std::string index(4, '\0'), games;
    std::uint32_t end = 0;
    for (;;) {
        read_coded_game(source.file, reader, *game, *words, quiet);
        const bool ended = input_ended(reader);
        if (!game->omitted && !(ended && game->half_moves == 0) && write_g30_game(*game, quiet)) {
            const auto* bytes = game->game_bytes.data();
            db.records.emplace_back(bytes, bytes + game->byte_count);
            games.append(reinterpret_cast<const char*>(bytes),
                         static_cast<std::size_t>(game->byte_count));
            end += static_cast<std::uint32_t>(game->byte_count);
            for (int shift = 24; shift >= 0; shift -= 8)
                index.push_back(static_cast<char>(end >> shift & 0xFF));
        }
        if (ended)
            break;
    }
    EXPECT_TRUE(write_file(db.names.index, index) && write_file(db.names.games, games));
    return db;
}

}  // namespace konvert::test
