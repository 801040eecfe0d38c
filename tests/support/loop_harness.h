// Test helpers for the game loops: one loop run over a PGN file as the
// conversion run does it between opening and closing, with the console on a
// file, and what it left. Also a PGN text placed just before a hole in the
// memory map, read through /proc/self/mem, whose reading fails there with
// EIO as a failing disk would. Header-only.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "driver/run_state.h"
#include "files/buffered_file.h"
#include "platform/console.h"
#include "support/temp_dir.h"

namespace konvert::test {

// The text, placed so that it ends where mapped memory ends: the block read
// across its end comes back short and the next read fails with EIO.
class text_before_a_hole {
  public:
    explicit text_before_a_hole(const std::string& text) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        page_           = page;
        mapped_         = (text.size() + page - 1) / page * page + page;
        void* const area =
            ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area == MAP_FAILED)
            return;
        base_ = static_cast<char*>(area);
        // The last page becomes a view of an empty file, so that the hole
        // is right behind the text: reading it fails, and no other mapping
        // of the process can take its place (as one made by another thread
        // could if the page were only unmapped).
        const int empty = ::memfd_create("hole", MFD_CLOEXEC);
        if (empty < 0
            || ::mmap(base_ + mapped_ - page, page, PROT_READ, MAP_SHARED | MAP_FIXED, empty, 0)
                   == MAP_FAILED)
            ::munmap(base_ + mapped_ - page, page);
        if (empty >= 0)
            ::close(empty);
        mapped_ -= page;
        start_ = base_ + mapped_ - text.size();
        std::memcpy(start_, text.data(), text.size());
    }
    ~text_before_a_hole() {
        if (base_ != nullptr)
            ::munmap(base_, mapped_ + page_);
    }
    text_before_a_hole(const text_before_a_hole&)            = delete;
    text_before_a_hole& operator=(const text_before_a_hole&) = delete;

    // Where the text starts in /proc/self/mem.
    std::int64_t offset() const {
        return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(start_));
    }

    // Opens `f` on the text; false where this system does not allow it.
    bool open(buffered_file& f) const {
        if (start_ == nullptr)
            return false;
        open_reader(f, "/proc/self/mem");
        return !f.broken && !io_failure.failed
               && ::lseek(f.file.fd, static_cast<off_t>(offset()), SEEK_SET) != -1;
    }

  private:
    char* base_         = nullptr;
    char* start_        = nullptr;
    std::size_t mapped_ = 0;
    std::size_t page_   = 0;  // the hole behind the text
};

// `count` small games, each third one with an illegal move, for runs that
// fail part of the way through.
inline std::string games_with_lines(int count) {
    std::string pgn;
    for (int i = 1; i <= count; ++i) {
        pgn += "[White \"W" + std::to_string(i) + "\"]\n[Black \"B\"]\n\n";
        pgn += i % 3 == 0 ? "1. e4 e5 2. Ke3 *\n\n" : "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *\n\n";
    }
    return pgn;
}

// What a loop left: the console text, the two database files, the counts and
// the failure it recorded.
struct loop_trace {
    std::string out, index, games, log;
    std::int64_t examined = -1, omitted = -1;
    bool failed = false;
    int error   = 0;
    std::string file;
};

// Runs `loop(run)` after `open(run.pgn_file)` (false: not possible here, and
// nothing is run), with the database and the log in `dir` under names of
// `tag`. False when the PGN file could not be opened.
template <typename Open, typename Loop>
bool run_loop(const temp_dir& dir, const std::string& tag, Open open, Loop loop,
              loop_trace& trace) {
    reset_io_state();
    const std::string out_name = dir / ("out-" + tag);
    const int out              = ::open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null_fd          = ::open("/dev/null", O_RDWR);
    bool opened                = false;
    {
        console con(out, null_fd, null_fd);
        run_state run(con, dir / ("games-" + tag + ".log"));
        opened = open(run.pgn_file);
        if (opened) {
            create_writer(run.db.index_file, dir / ("DB-" + tag + ".I30"));
            create_writer(run.db.games_file, dir / ("DB-" + tag + ".G30"));
            buf_write_long(run.db.index_file, 0);
            loop(run);
            close_writer(run.db.index_file);
            close_writer(run.db.games_file);
            con.flush();
            trace.examined = run.counts.examined;
            trace.omitted  = run.counts.omitted;
            trace.failed   = io_failure.failed;
            trace.error    = io_failure.error;
            trace.file     = io_failure.file;
        }
        close_reader(run.pgn_file);
    }
    ::close(out);
    ::close(null_fd);
    if (!opened)
        return false;
    trace.out   = read_file(out_name);
    trace.index = read_file(dir / ("DB-" + tag + ".I30"));
    trace.games = read_file(dir / ("DB-" + tag + ".G30"));
    trace.log   = read_file(dir / ("games-" + tag + ".log"));
    return true;
}

}  // namespace konvert::test
