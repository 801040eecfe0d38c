// The bytes a reader has taken from a given place on, kept as it refills its
// buffer: the original text of a game that may turn out to be omitted, for
// any input (a stream or a member of an archive cannot be read again).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/buffered_file.h"

namespace konvert {

class text_keeper {
  public:
    // At most `limit` bytes are kept; of a longer text none is given out.
    static constexpr std::size_t default_limit = std::size_t{64} << 20;
    explicit text_keeper(std::size_t limit = default_limit) : limit_(limit) {}

    // A reader starts at `offset`: nothing kept so far is needed.
    void start_at(std::int64_t offset);
    // The bytes before `offset` (a place the reader has not passed, or one
    // kept) are no longer needed.
    void keep_from(std::int64_t offset);
    // The reader's buffer is about to be refilled: its bytes from the place
    // kept from on are kept.
    void take(const buffered_file& f);
    // The reader's bytes from `start` to `end` (not beyond the place it has
    // read to) appended to `out`; false, with nothing appended, when some of
    // them were not kept (the text is longer than the limit, or starts
    // before the place kept from).
    bool copy(const buffered_file& f, std::int64_t start, std::int64_t end, std::string& out) const;
    std::size_t limit() const { return limit_; }

  private:
    std::size_t limit_;
    std::vector<std::uint8_t> bytes_;  // the bytes from `from_` on
    std::int64_t from_ = 0;
    // Bytes behind those kept were let go for the limit, up to here.
    std::int64_t lost_to_ = -1;
};

}  // namespace konvert
