// Test helper: a database read back as a reader would, record by record, and
// g30dump's own check when that tool is built. Header-only.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "g30/g30_decoder.h"
#include "support/temp_dir.h"

extern char** environ;

namespace konvert::test {

struct database_check {
    std::string problem;  // empty when the database is sound
    std::int64_t games = 0;
    // The first games decoded, for a look at their fields.
    std::vector<std::unique_ptr<g30_game>> first_games;
};

// `base` is the database's name without extension (".../DB"). Sound means:
// the index holds whole 4-byte entries, the first is 0, each is larger than
// the one before, the last is the games file's length, and every record
// between two entries decodes.
inline database_check check_database(const std::string& base, std::size_t keep = 4) {
    database_check check;
    if (!file_present(base + ".I30") || !file_present(base + ".G30")) {
        check.problem = "a database file is missing";
        return check;
    }
    const std::string index = read_file(base + ".I30");
    const std::string games = read_file(base + ".G30");
    if (index.size() < 4 || index.size() % 4 != 0) {
        check.problem = "the index is not a list of whole entries";
        return check;
    }
    const auto entry = [&index](std::size_t i) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k)
            v = v << 8 | static_cast<unsigned char>(index[4 * i + k]);
        return v;
    };
    const std::size_t entries = index.size() / 4;
    if (entry(0) != 0) {
        check.problem = "the first index entry is not 0";
        return check;
    }
    if (entry(entries - 1) != games.size()) {
        check.problem = "the last index entry is not the games file's length";
        return check;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(games.data());
    auto g            = std::make_unique<g30_game>();
    for (std::size_t i = 1; i < entries; ++i) {
        const std::uint32_t start = entry(i - 1);
        const std::uint32_t end   = entry(i);
        if (end <= start) {
            check.problem = "index entry " + std::to_string(i) + " does not rise";
            return check;
        }
        const g30_status status = decode_g30_record({bytes + start, end - start}, *g);
        if (status != g30_status::ok) {
            check.problem =
                "game " + std::to_string(i) + ": " + std::string(g30_status_text(status));
            return check;
        }
        if (check.first_games.size() < keep) {
            check.first_games.push_back(std::move(g));
            g = std::make_unique<g30_game>();
        }
    }
    check.games = static_cast<std::int64_t>(entries) - 1;
    return check;
}

inline std::string g30dump_binary() {
    return std::string(KONVERT_BINARY_DIR) + "/g30dump";
}

// The exit code of `g30dump --check base`, or -1 when the tool is not built.
inline int g30dump_check(const std::string& base) {
    if (!file_present(g30dump_binary()))
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = g30dump_binary();
    std::string option  = "--check";
    std::string name    = base;
    char* argv[]        = {program.data(), option.data(), name.data(), nullptr};
    pid_t pid           = 0;
    const int spawned   = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return 127;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace konvert::test
