// Fuzz entry point: the parallel run over parts of the file against the
// one-thread run, on arbitrary bytes as a PGN file. The parts are a few
// hundred bytes at most, so that their boundaries fall into every kind of
// text; the console text, the database, the log, the report and rejects of
// omitted games and the counts must be the same bytes.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/game_loop.h"
#include "driver/run_state.h"
#include "driver/split_loop.h"
#include "fuzz_support.h"
#include "platform/console.h"

namespace konvert::fuzz {

namespace detail {

// What one loop left.
struct loop_outcome {
    std::string console, index, games, log, report, rejects;
    std::int64_t examined = -1, omitted = -1;
    bool failed                                = false;
    int error                                  = 0;
    bool operator==(const loop_outcome&) const = default;
};

inline std::string whole_file(const std::string& name) {
    std::string text;
    if (std::FILE* f = std::fopen(name.c_str(), "rb")) {
        char block[4096];
        std::size_t n = 0;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0)
            text.append(block, n);
        std::fclose(f);
    }
    return text;
}

inline std::string whole_fd(int fd) {
    std::string text;
    char block[4096];
    ssize_t n = 0;
    ::lseek(fd, 0, SEEK_SET);
    while ((n = ::read(fd, block, sizeof block)) > 0)
        text.append(block, static_cast<std::size_t>(n));
    return text;
}

// A directory of this process for the database files, made once.
inline const std::string& work_dir() {
    static const std::string dir = [] {
        char pattern[]   = "/tmp/konvert-fuzz-split-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return dir;
}

// Runs `loop(run)` over the PGN file `pgn`, the database and log under
// `tag` in the work directory.
template <typename Loop>
loop_outcome run_loop_on(const std::string& pgn, const std::string& tag, Loop loop) {
    loop_outcome out;
    const std::string base = work_dir() + "/" + tag;
    std::remove((base + ".log").c_str());
    std::remove((base + ".json").c_str());
    std::remove((base + ".rejects").c_str());
    reset_io_state();
    const int console_fd = ::memfd_create("konvert-fuzz-console", MFD_CLOEXEC);
    {
        console con(console_fd, -1, console_fd);
        run_state run(con, base + ".log", base + ".json", base + ".rejects");
        open_reader(run.pgn_file, pgn);
        static_cast<void>(run.report.start({pgn}));
        create_writer(run.db.index_file, base + ".I30");
        create_writer(run.db.games_file, base + ".G30");
        buf_write_long(run.db.index_file, 0);
        loop(run);
        close_reader(run.pgn_file);
        close_writer(run.db.index_file);
        close_writer(run.db.games_file);
        run.log.close();
        // No time: the two reports are compared byte for byte.
        run.report.close_rejects();
        run.report.finish({run.counts.examined, run.db.games_written, run.counts.omitted, 0, 0});
        con.flush();
        out.examined = run.counts.examined;
        out.omitted  = run.counts.omitted;
        out.failed   = io_failure.failed;
        out.error    = io_failure.error;
    }
    out.console = whole_fd(console_fd);
    ::close(console_fd);
    out.index   = whole_file(base + ".I30");
    out.games   = whole_file(base + ".G30");
    out.log     = whole_file(base + ".log");
    out.report  = whole_file(base + ".json");
    out.rejects = whole_file(base + ".rejects");
    return out;
}

}  // namespace detail

inline fuzz_result check_split_loop(fuzz_bytes bytes) {
    fuzz_result result;
    const memory_file source(bytes);
    if (!source.ok() || bytes.empty())
        return result;
    const std::size_t h     = input_hash(bytes);
    const std::int64_t part = 16 + static_cast<std::int64_t>(h % 400);
    const int workers       = 1 + static_cast<int>(h / 400 % 4);
    const auto size         = static_cast<std::int64_t>(bytes.size());
    const detail::loop_outcome one =
        detail::run_loop_on(source.name(), "one", [](run_state& run) { run_game_loop(run); });
    const detail::loop_outcome split =
        detail::run_loop_on(source.name(), "split", [&](run_state& run) {
            // Half the inputs are read as a stream, once, in blocks of a part.
            run_split_loop(run, workers, {0, h / 1600 % 2 == 0 ? size : -1, part});
        });
    result.check(split.examined == one.examined && split.omitted == one.omitted,
                 "the split run counts other games");
    result.check(split.console == one.console, "the split run shows another console text");
    result.check(split.index == one.index, "the split run writes another index");
    result.check(split.games == one.games, "the split run writes other games");
    result.check(split.log == one.log, "the split run logs other games");
    result.check(split.report == one.report, "the split run reports other omitted games");
    result.check(split.rejects == one.rejects, "the split run keeps other rejects");
    result.check(split.failed == one.failed && split.error == one.error,
                 "the split run fails otherwise");
    return result;
}

}  // namespace konvert::fuzz
