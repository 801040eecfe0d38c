// The survey of a database, both files read forward once.
#include "g30/g30_survey.h"

#include <cstring>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "g30/g30_layout.h"

namespace konvert {

namespace {

constexpr std::size_t block_size = 1 << 16;
// A run of zero bytes this long at the end of the games kept is taken for
// data that never reached the disk: the records of real games end in three
// zero bytes at most (80 00 00 00, a game without tags or moves).
constexpr std::int64_t min_zero_tail = 4;

// The games file read forward, a record at a time, remembering where its
// last byte that is not zero lies.
class games_stream {
  public:
    explicit games_stream(byte_source& source) : source_(source), buffer_(2 * block_size) {}

    // The bytes from `start` (the end of the record before) to `end`; false
    // when the file ends before them or a read fails (`error`).
    bool take(std::int64_t start, std::int64_t end, std::span<const std::uint8_t>& bytes) {
        const auto from = static_cast<std::size_t>(start - buffer_start_);
        const auto need = static_cast<std::size_t>(end - start);
        if (from + need > used_) {
            // The record runs past what the buffer holds: what is left of
            // the buffer moves to its front (once a buffer, not once a game).
            std::memmove(buffer_.data(), buffer_.data() + from, used_ - from);
            used_ -= from;
            buffer_start_ = start;
            while (used_ < need) {
                if (!fill())
                    return false;
            }
            bytes = {buffer_.data(), need};
            return true;
        }
        bytes = {buffer_.data() + from, need};
        return true;
    }

    // Reads the rest of the file; false when a read fails.
    bool read_to_end() {
        buffer_start_ += static_cast<std::int64_t>(used_);
        used_ = 0;
        while (fill()) {
            buffer_start_ += static_cast<std::int64_t>(used_);
            used_ = 0;
        }
        return error == 0;
    }

    // Where the file's tail of zero bytes begins (its length when it ends
    // with a byte that is not zero), as far as it has been read.
    std::int64_t zero_tail() const { return last_nonzero_end_; }

    int error = 0;

  private:
    bool fill() {
        std::size_t count = 0;
        error             = source_.read(buffer_.data() + used_, buffer_.size() - used_, count);
        if (error != 0 || count == 0)
            return false;
        const std::uint8_t* block = buffer_.data() + used_;
        for (std::size_t i = count; i > 0; --i) {
            if (block[i - 1] != 0) {
                last_nonzero_end_ = buffer_start_ + static_cast<std::int64_t>(used_ + i);
                break;
            }
        }
        used_ += count;
        return true;
    }

    byte_source& source_;
    std::vector<std::uint8_t> buffer_;
    std::int64_t buffer_start_     = 0;  // file offset of the buffer's first byte
    std::size_t used_              = 0;
    std::int64_t last_nonzero_end_ = 0;
};

// The walk over the index entries, one at a time, with the games they
// name decoded where the survey asks for it.
class index_walk {
  public:
    index_walk(byte_source& games, std::int64_t games_size, bool decode_games, g30_survey& out)
        : out_(out), stream_(games), games_size_(games_size), decode_games_(decode_games) {}

    // Takes the next entry; false when the walk ends at it, with the damage
    // it shows in the survey or a failed read of the games (error()).
    bool on_entry(std::int64_t value);
    // After the last entry: the end of the games file and what lies there.
    int finish(bool torn_entry);
    int error() const { return stream_.error; }

  private:
    // The last games kept, each of which ends a run of at least
    // min_zero_tail zero bytes: if they end the database, they are lost data.
    struct kept_game {
        std::int64_t number, start, start_before;
    };

    // Whether the entry of game `game_number` keeps the order of the
    // entries; false with the damage in the survey.
    bool in_order(std::int64_t game_number, std::int64_t value);
    // Decodes the game from `start` to `end`; false when its bytes cannot
    // be read.
    bool decode(std::int64_t game_number, std::int64_t start, std::int64_t end);
    void damage(g30_damage d, std::int64_t game, std::int64_t offset, std::int64_t value,
                std::int64_t limit);

    g30_survey& out_;
    games_stream stream_;
    const std::int64_t games_size_;
    const bool decode_games_;
    const std::unique_ptr<g30_game> game_ = std::make_unique<g30_game>();

    std::int64_t entries_  = 0;  // whole entries read
    std::int64_t previous_ = 0;
    // Zero entries behind the first, so far at the end: a tail of zero bytes.
    // Only zero entries may follow them.
    std::int64_t zero_entries_ = 0;
    std::int64_t zero_from_    = 0;  // the first of them
    std::int64_t zero_value_   = 0;  // its value
    std::deque<kept_game> in_zeros_;
    std::int64_t zero_run_    = 0;  // zero bytes before the end of the last game kept
    std::int64_t failed_      = 0;  // the first game that did not decode
    std::int64_t failed_end_  = 0;
    std::int64_t failed_at_   = 0;
    g30_status failed_status_ = g30_status::ok;
};

void index_walk::damage(g30_damage d, std::int64_t game, std::int64_t offset, std::int64_t value,
                        std::int64_t limit) {
    out_.damage = d;
    out_.game   = game;
    out_.offset = offset;
    out_.value  = value;
    out_.limit  = limit;
}

bool index_walk::in_order(std::int64_t game_number, std::int64_t value) {
    if (zero_entries_ != 0) {
        damage(g30_damage::entry_order, zero_from_, 4 * zero_from_, zero_value_, previous_);
        return false;
    }
    if (value <= previous_) {
        damage(g30_damage::entry_order, game_number, 4 * game_number, value, previous_);
        return false;
    }
    if (value - previous_ > max_g30_record_bytes) {
        damage(g30_damage::too_long, game_number, previous_, value - previous_,
               max_g30_record_bytes);
        return false;
    }
    return true;
}

bool index_walk::decode(std::int64_t game_number, std::int64_t start, std::int64_t end) {
    std::span<const std::uint8_t> bytes;
    if (!stream_.take(start, end, bytes))
        return false;
    const g30_status status = decode_g30_record(bytes, *game_);
    if (status != g30_status::ok) {
        failed_        = game_number;
        failed_end_    = end;
        failed_at_     = start + g30_problem_byte(status, *game_);
        failed_status_ = status;
        return true;
    }
    out_.moves += game_->moves_decoded;
    std::size_t zeros = 0;
    while (zeros < bytes.size() && bytes[bytes.size() - 1 - zeros] == 0)
        ++zeros;
    zero_run_ = zeros == bytes.size() ? zero_run_ + static_cast<std::int64_t>(zeros)
                                      : static_cast<std::int64_t>(zeros);
    if (zero_run_ >= min_zero_tail)
        in_zeros_.push_back({game_number, start, out_.last_start});
    else
        in_zeros_.clear();
    return true;
}

bool index_walk::on_entry(std::int64_t value) {
    const std::int64_t game_number = entries_++;
    if (game_number == 0) {
        if (value != 0) {
            damage(g30_damage::first_entry, 0, 0, value, 0);
            return false;
        }
        return true;
    }
    // A power loss can leave the index longer than what reached it, the
    // rest zero; no game has length 0.
    if (value == 0) {
        if (zero_entries_++ == 0) {
            zero_from_  = game_number;
            zero_value_ = value;
        }
        return true;
    }
    if (!in_order(game_number, value))
        return false;
    const std::int64_t start = previous_;
    previous_                = value;
    if (value > games_size_ || failed_ != 0)
        return true;
    if (decode_games_) {
        if (!decode(game_number, start, value))
            return false;
        if (failed_ != 0)
            return true;
    }
    out_.games      = game_number;
    out_.last_start = start;
    out_.games_end  = value;
    return true;
}

int index_walk::finish(bool torn_entry) {
    out_.torn_entry     = torn_entry;
    out_.no_first_entry = entries_ == 0;
    if (decode_games_ && !stream_.read_to_end())
        return stream_.error;
    // A game that does not decode is a torn end only when it reaches into the
    // games file's tail of zero bytes.
    if (failed_ != 0 && failed_end_ <= stream_.zero_tail()) {
        out_.damage = g30_damage::undecodable;
        out_.game   = failed_;
        out_.offset = failed_at_;
        out_.status = failed_status_;
        return 0;
    }
    // The games at the end that end in a run of zero bytes longer than a
    // record ends with are what a power loss left unwritten, even when the
    // zeros decode.
    if (!in_zeros_.empty()) {
        out_.games      = in_zeros_.front().number - 1;
        out_.games_end  = in_zeros_.front().start;
        out_.last_start = in_zeros_.front().start_before;
    }
    out_.entries_dropped = entries_ == 0 ? 0 : entries_ - 1 - out_.games;
    return 0;
}

}  // namespace

int survey_g30_database(byte_source& index, std::int64_t index_size, byte_source& games,
                        std::int64_t games_size, bool decode_games, g30_survey& out) {
    out            = g30_survey{};
    out.index_size = index_size;
    out.games_size = games_size;
    index_walk walk(games, games_size, decode_games, out);
    std::vector<std::uint8_t> block(block_size);
    std::uint8_t carry[4];
    std::size_t carried = 0;
    for (;;) {
        std::size_t count = 0;
        if (const int e = index.read(block.data(), block.size(), count); e != 0)
            return e;
        if (count == 0)
            break;
        for (std::size_t i = 0; i < count; ++i) {
            carry[carried++] = block[i];
            if (carried < 4)
                continue;
            carried = 0;
            const std::int64_t value =
                (std::int64_t{carry[0]} << 24) | (carry[1] << 16) | (carry[2] << 8) | carry[3];
            if (!walk.on_entry(value))
                return walk.error();
        }
    }
    return walk.finish(carried != 0);
}

}  // namespace konvert
