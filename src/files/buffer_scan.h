// Bulk access to a reader's buffer: a scanner looks at the unread bytes in
// place and then marks a whole run as read, with the same effect as one
// buf_read_char call per byte. The scanning itself is base/byte_scan.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_scan.h"
#include "files/buffered_file.h"

namespace konvert {

// Makes sure the buffer holds an unread byte, refilling it when it is used
// up. False at the end of the input (end_of_input is then set).
inline bool fill_buffer(buffered_file& f) {
    if (f.last_pos < f.buffer_end)
        return true;
    buf_read_char(f);
    if (f.end_of_input)
        return false;
    // The refill returned the buffer's first byte; leave it unread.
    --f.last_pos;
    return true;
}

// The unread bytes the buffer holds; valid until the next refill.
inline const std::uint8_t* unread_bytes(const buffered_file& f) {
    return f.buffer.get() + (f.last_pos + 1 - f.buffer_start);
}
inline std::size_t unread_count(const buffered_file& f) {
    return f.last_pos < f.buffer_end ? static_cast<std::size_t>(f.buffer_end - f.last_pos) : 0;
}

// Marks the next n unread bytes as read (n at most unread_count).
inline void consume_bytes(buffered_file& f, std::size_t n) {
    f.last_pos += static_cast<std::int64_t>(n);
}

}  // namespace konvert
