// Keeping the bytes of a reader's refills.
#include "files/text_keeper.h"

#include <algorithm>

namespace konvert {

void text_keeper::start_at(std::int64_t offset) {
    bytes_.clear();
    from_    = offset;
    lost_to_ = -1;
}

void text_keeper::keep_from(std::int64_t offset) {
    const std::int64_t kept_end = from_ + static_cast<std::int64_t>(bytes_.size());
    if (offset <= from_)
        return;
    if (offset >= kept_end) {
        bytes_.clear();
        // Of bytes let go, nothing is held: the text kept starts behind them.
        from_    = lost_to_ > offset ? lost_to_ : offset;
        lost_to_ = -1;
        return;
    }
    bytes_.erase(bytes_.begin(), bytes_.begin() + (offset - from_));
    from_ = offset;
}

void text_keeper::take(const buffered_file& f) {
    if (!f.buffer || f.buffer_end < f.buffer_start)
        return;
    const std::int64_t kept_end = from_ + static_cast<std::int64_t>(bytes_.size());
    const std::int64_t first    = std::max(kept_end, f.buffer_start);
    if (first > f.buffer_end)
        return;
    const auto count = static_cast<std::size_t>(f.buffer_end + 1 - first);
    if (lost_to_ >= 0 || first != kept_end || bytes_.size() + count > limit_) {
        // Too long, or a gap: the text from the place kept from is not whole.
        lost_to_ = f.buffer_end + 1;
        return;
    }
    const std::uint8_t* bytes = f.buffer.get() + (first - f.buffer_start);
    bytes_.insert(bytes_.end(), bytes, bytes + count);
}

bool text_keeper::copy(const buffered_file& f, std::int64_t start, std::int64_t end,
                       std::string& out) const {
    if (end <= start)
        return true;
    const std::int64_t kept_end = from_ + static_cast<std::int64_t>(bytes_.size());
    if (start < from_ || (lost_to_ >= 0 && start < lost_to_))
        return false;
    // Bytes behind the kept ones must be in the buffer.
    const std::int64_t in_buffer = std::max(start, kept_end);
    if (in_buffer < end && (in_buffer < f.buffer_start || end > f.buffer_end + 1 || !f.buffer))
        return false;
    if (end - start > static_cast<std::int64_t>(limit_))
        return false;
    if (start < kept_end) {
        const std::int64_t stop = std::min(end, kept_end);
        out.append(reinterpret_cast<const char*>(bytes_.data() + (start - from_)),
                   static_cast<std::size_t>(stop - start));
    }
    if (in_buffer < end)
        out.append(reinterpret_cast<const char*>(f.buffer.get() + (in_buffer - f.buffer_start)),
                   static_cast<std::size_t>(end - in_buffer));
    return true;
}

}  // namespace konvert
