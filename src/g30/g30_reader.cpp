// Reading the index and games files of a G30 database one game at a time.
// Both files are read forward only, through buffers allocated once, so the
// memory used does not depend on the size of the database.
#include "g30/g30_reader.h"

#include <algorithm>
#include <cstring>

#include "g30/g30_layout.h"

namespace konvert {

namespace {

constexpr int entry_bytes = 4;  // an index entry: 32 bits, most significant byte first

}  // namespace

g30_reader::g30_reader(std::size_t index_buffer, std::size_t games_buffer)
    : index_capacity_(std::max<std::size_t>(index_buffer, entry_bytes)),
      games_capacity_(std::max<std::size_t>(games_buffer, max_g30_record_bytes)) {
    index_buffer_ = std::make_unique<std::uint8_t[]>(index_capacity_);
    games_buffer_ = std::make_unique<std::uint8_t[]>(games_capacity_);
}

g30_reader::~g30_reader() = default;

bool g30_reader::fail(int error, const std::string& file) {
    error_       = error;
    failed_file_ = file;
    return false;
}

void g30_reader::start(const g30_names& names, byte_source& index, byte_source& games,
                       std::int64_t games_size) {
    names_      = names;
    index_      = &index;
    games_      = &games;
    games_size_ = games_size;
}

g30_reader::entry_read g30_reader::read_entry(std::uint32_t& value, int& partial) {
    while (index_used_ - index_pos_ < entry_bytes && !index_at_end_) {
        const std::size_t rest = index_used_ - index_pos_;
        std::memmove(index_buffer_.get(), index_buffer_.get() + index_pos_, rest);
        index_pos_        = 0;
        index_used_       = rest;
        std::size_t count = 0;
        if (const int e = index_->read(index_buffer_.get() + rest, index_capacity_ - rest, count);
            e != 0) {
            fail(e, names_.index);
            return entry_read::failed;
        }
        index_used_ += count;
        index_at_end_ = count == 0;
    }
    const std::size_t rest = index_used_ - index_pos_;
    if (rest == 0)
        return entry_read::end;
    if (rest < entry_bytes) {
        partial    = static_cast<int>(rest);
        index_pos_ = index_used_;
        return entry_read::partial;
    }
    const std::uint8_t* b = index_buffer_.get() + index_pos_;
    value = std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
    index_pos_ += entry_bytes;
    return entry_read::entry;
}

bool g30_reader::load_record(std::int64_t start, std::int64_t end,
                             std::span<const std::uint8_t>& bytes) {
    // A game of no bytes needs none read, also at the end of the file; the
    // decoder refuses it as a record.
    if (start == end) {
        bytes = {};
        return true;
    }
    for (;;) {
        const std::int64_t held_end = games_buffer_start_ + static_cast<std::int64_t>(games_used_);
        // Never reached: each game starts at or after the end of the one before.
        if (start < games_buffer_start_)
            return false;
        if (start >= held_end) {
            // Skip forward: nothing held is wanted any more.
            games_buffer_start_ = held_end;
            games_used_         = 0;
        } else if (end <= held_end) {
            bytes = {games_buffer_.get() + (start - games_buffer_start_),
                     static_cast<std::size_t>(end - start)};
            return true;
        } else if (start > games_buffer_start_) {
            // Keep the part of the record already held at the front.
            const auto from = static_cast<std::size_t>(start - games_buffer_start_);
            std::memmove(games_buffer_.get(), games_buffer_.get() + from, games_used_ - from);
            games_used_ -= from;
            games_buffer_start_ = start;
        }
        if (games_at_end_)
            return false;
        std::size_t count = 0;
        if (const int e = games_->read(games_buffer_.get() + games_used_,
                                       games_capacity_ - games_used_, count);
            e != 0)
            return fail(e, names_.games);
        games_used_ += count;
        games_at_end_ = count == 0;
    }
}

// Entry 0: there must be one, and it must be 0. nullopt: go on to the games.
std::optional<g30_step> g30_reader::first_entry_step(g30_slot& slot) {
    std::uint32_t value = 0;
    int partial         = 0;
    const entry_read r  = read_entry(value, partial);
    slot.in_index       = true;
    switch (r) {
        case entry_read::failed:
            phase_ = phase::done;
            return g30_step::failed;
        case entry_read::end:
            phase_       = phase::done;
            slot.problem = g30_problem::empty_index;
            return g30_step::problem;
        case entry_read::partial:
            phase_       = phase::done;
            slot.problem = g30_problem::partial_entry;
            slot.value   = partial;
            slot.limit   = entry_bytes;
            return g30_step::problem;
        case entry_read::entry:
            break;
    }
    entries_  = 1;
    previous_ = value;
    phase_    = phase::games;
    if (value != 0) {
        slot.problem = g30_problem::first_entry;
        slot.value   = value;
        return g30_step::problem;
    }
    slot.in_index = false;
    return std::nullopt;
}

// The next entry, which ends a game. nullopt: the index has ended, and its
// last entry is to be checked.
std::optional<g30_step> g30_reader::game_step(g30_slot& slot, bool load) {
    std::uint32_t value = 0;
    int partial         = 0;
    switch (read_entry(value, partial)) {
        case entry_read::failed:
            phase_ = phase::done;
            return g30_step::failed;
        case entry_read::end:
            phase_ = phase::last_check;
            return std::nullopt;
        case entry_read::partial:
            phase_        = phase::last_check;
            slot.problem  = g30_problem::partial_entry;
            slot.in_index = true;
            slot.offset   = entries_ * entry_bytes;
            slot.value    = partial;
            slot.limit    = entry_bytes;
            return g30_step::problem;
        case entry_read::entry:
            break;
    }
    slot.game  = entries_;
    slot.start = previous_;
    slot.end   = value;
    ++entries_;
    previous_ = value;
    if (check_game_bounds(slot) && load)
        load_game(slot);
    return error_ != 0 ? g30_step::failed : g30_step::game;
}

// The game's bounds against the order of the entries, the games before it,
// the games file and the longest record; false with the problem in `slot`.
bool g30_reader::check_game_bounds(g30_slot& slot) {
    if (slot.end < slot.start) {
        slot.problem  = g30_problem::entry_order;
        slot.in_index = true;
        slot.offset   = slot.game * entry_bytes;
        slot.value    = slot.end;
        slot.limit    = slot.start;
        return false;
    }
    slot.offset = slot.start;
    if (slot.start < games_end_) {
        slot.problem = g30_problem::overlap;
        slot.value   = slot.start;
        slot.limit   = games_end_;
        return false;
    }
    games_end_ = slot.end;
    if (slot.end > games_size_) {
        slot.problem = g30_problem::past_end;
        slot.value   = slot.end;
        slot.limit   = games_size_;
        return false;
    }
    if (slot.end - slot.start > max_g30_record_bytes) {
        slot.problem = g30_problem::too_long;
        slot.value   = slot.end - slot.start;
        slot.limit   = max_g30_record_bytes;
        return false;
    }
    return true;
}

// The record's bytes into `slot`; a read that fails ends the reading
// (error_ is set), a file that has become shorter since its length was
// taken is the game's problem.
void g30_reader::load_game(g30_slot& slot) {
    if (load_record(slot.start, slot.end, slot.bytes))
        return;
    if (error_ != 0) {
        phase_ = phase::done;
        return;
    }
    slot.problem = g30_problem::past_end;
    slot.value   = slot.end;
    slot.limit   = games_buffer_start_ + static_cast<std::int64_t>(games_used_);
}

// After the last entry: it must be the length of the games file.
std::optional<g30_step> g30_reader::last_check_step(g30_slot& slot) {
    phase_ = phase::done;
    if (previous_ == games_size_)
        return std::nullopt;
    slot.problem  = g30_problem::games_size;
    slot.in_index = true;
    slot.offset   = (entries_ - 1) * entry_bytes;
    slot.value    = previous_;
    slot.limit    = games_size_;
    return g30_step::problem;
}

g30_step g30_reader::next(g30_slot& slot, bool load) {
    slot = g30_slot{};
    for (;;) {
        std::optional<g30_step> step;
        switch (phase_) {
            case phase::first_entry:
                step = first_entry_step(slot);
                break;
            case phase::games:
                step = game_step(slot, load);
                break;
            case phase::last_check:
                step = last_check_step(slot);
                break;
            case phase::done:
                return g30_step::end;
        }
        if (step)
            return *step;
    }
}

}  // namespace konvert
