// Reading blocks of a shared file at given places.
#include "files/file_window.h"

#include <new>

namespace konvert {

void file_window::attach(const buffered_file& source, std::int64_t base) {
    file_        = source.file;
    base_        = base;
    capacity_    = source.capacity > 0 ? source.capacity : file_buffer_size;
    // No block starts at -1, so the next bytes_from reads afresh even though the buffer is kept.
    block_start_ = -1;
    block_size_  = 0;
}

std::span<const std::uint8_t> file_window::bytes_from(std::int64_t position) {
    if (position < 0)
        return {};
    // With a capacity of 4096, position 5000 lies in the block that starts at 4096, and `skip`
    // below becomes 904.
    const std::int64_t start = position - position % capacity_;
    if (start != block_start_) {
        // Forgotten before the buffer is replaced or overwritten: if the allocation or the read
        // fails, a later call must not take the old block as still held.
        block_start_ = -1;
        if (!block_ || block_capacity_ != capacity_) {
            block_.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(capacity_)]);
            block_capacity_ = block_ ? capacity_ : 0;
            if (!block_)
                return {};
        }
        std::size_t got = 0;
        if (os_read_at(file_, block_.get(), static_cast<std::size_t>(capacity_), base_ + start, got)
            != 0)
            return {};
        block_start_ = start;
        block_size_  = got;
    }
    const auto skip = static_cast<std::size_t>(position - start);
    // `skip` is below the capacity, so while the loop runs there is room for at least one more
    // byte. Bytes added here stay in the block for later calls.
    while (skip >= block_size_) {
        // A short block (the file ends in it, or the system gave less): read
        // on from where it stopped.
        std::size_t more = 0;
        if (os_read_at(file_, block_.get() + block_size_,
                       static_cast<std::size_t>(capacity_) - block_size_,
                       base_ + start + static_cast<std::int64_t>(block_size_), more)
                != 0
            || more == 0)
            return {};
        block_size_ += more;
    }
    return {block_.get() + skip, block_size_ - skip};
}

bool file_window::read_exact(std::int64_t position, std::uint8_t* into, std::size_t count) const {
    if (count == 0)
        return true;
    std::size_t got = 0;
    return position >= 0 && os_read_at(file_, into, count, base_ + position, got) == 0
           && got == count;
}

}  // namespace konvert
