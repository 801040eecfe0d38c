// Streaming a G30 database: the index entries one after another and, for
// each game, its record from the games file, both read through buffers of a
// fixed size, with the structural problems of the two files found on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/byte_source.h"

namespace konvert {

struct g30_names {
    std::string index;  // NAME.I30
    std::string games;  // NAME.G30
};

enum class g30_problem : std::uint8_t {
    none,
    empty_index,    // the index holds no entry, not even the first
    partial_entry,  // the index ends inside an entry
    first_entry,    // entry 0 is not 0
    entry_order,    // an entry is below the one before it
    overlap,        // a game starts inside the games before it
    past_end,       // a game ends past the end of the games file
    too_long,       // a game longer than any record can be
    games_size,     // the last entry is not the length of the games file
};

// One step through the database: a game, or a problem of a whole file.
struct g30_slot {
    std::int64_t game  = 0;  // counted from 1; 0 for a problem of a whole file
    std::int64_t start = 0;  // the game's bytes in the games file, start to end
    std::int64_t end   = 0;
    // The record, when it was asked for and the index gives it no problem;
    // valid until the next step.
    std::span<const std::uint8_t> bytes;
    g30_problem problem = g30_problem::none;
    bool in_index       = false;  // the problem lies in the index file, else the games file
    std::int64_t offset = 0;      // the byte of that file where it lies
    std::int64_t value  = 0;      // the number found (an entry, a length)
    std::int64_t limit  = 0;      // what it is measured against
};

enum class g30_step : std::uint8_t {
    game,     // a game, with or without a problem
    problem,  // a problem of a whole file
    end,      // nothing more
    failed,   // a read failed: error() and failed_file() say which
};

class g30_reader {
  public:
    // The buffer sizes are for tests that cross every refill boundary; the
    // games buffer always holds at least the longest record.
    explicit g30_reader(std::size_t index_buffer = 1 << 16, std::size_t games_buffer = 1 << 18);
    ~g30_reader();
    g30_reader(const g30_reader&)            = delete;
    g30_reader& operator=(const g30_reader&) = delete;

    // Reads the database from the two sources, whose names are given for the
    // messages; `games_size` is the length of the games file. The sources
    // must outlive the reading.
    void start(const g30_names& names, byte_source& index, byte_source& games,
               std::int64_t games_size);

    // The next game or problem. The record's bytes are read only when
    // `load` is true (a game outside a selection is checked in the index
    // alone).
    g30_step next(g30_slot& slot, bool load);

    int error() const { return error_; }
    const std::string& failed_file() const { return failed_file_; }
    std::int64_t games_size() const { return games_size_; }

  private:
    enum class entry_read : std::uint8_t { entry, end, partial, failed };
    entry_read read_entry(std::uint32_t& value, int& partial);
    // Makes the bytes start..end of the games file available; false when the
    // file ends before them (or a read fails: error_ is set then).
    bool load_record(std::int64_t start, std::int64_t end, std::span<const std::uint8_t>& bytes);
    bool fail(int error, const std::string& file);
    // The steps of next(), one for each phase: the step to hand back, or
    // nullopt when the reading goes on in the next phase.
    std::optional<g30_step> first_entry_step(g30_slot& slot);
    std::optional<g30_step> game_step(g30_slot& slot, bool load);
    std::optional<g30_step> last_check_step(g30_slot& slot);
    bool check_game_bounds(g30_slot& slot);
    void load_game(g30_slot& slot);

    g30_names names_;
    byte_source* index_      = nullptr;
    byte_source* games_      = nullptr;
    std::int64_t games_size_ = 0;

    std::unique_ptr<std::uint8_t[]> index_buffer_;
    std::size_t index_capacity_;
    std::size_t index_pos_  = 0;  // next unread byte of the buffer
    std::size_t index_used_ = 0;  // bytes the buffer holds
    bool index_at_end_      = false;

    std::unique_ptr<std::uint8_t[]> games_buffer_;
    std::size_t games_capacity_;
    std::int64_t games_buffer_start_ = 0;  // file offset of the buffer's first byte
    std::size_t games_used_          = 0;
    bool games_at_end_               = false;

    enum class phase : std::uint8_t { first_entry, games, last_check, done };
    phase phase_            = phase::first_entry;
    std::int64_t entries_   = 0;  // entries read so far
    std::int64_t previous_  = 0;  // the entry before the next one
    std::int64_t games_end_ = 0;  // the end of the furthest game so far
    int error_              = 0;
    std::string failed_file_;
};

}  // namespace konvert
