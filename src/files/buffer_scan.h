// Bulk access to a reader's buffer: a scanner looks at the unread bytes in
// place and then marks a whole run as read, with the same effect as one
// buf_read_char call per byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The offset of the first of the n bytes at `bytes` that is one of `Stops`,
// n when there is none. With SSE2 (every x86-64 processor) sixteen bytes are
// looked at in one step; the scanners look for a few bytes in long runs of
// text.
template <std::uint8_t... Stops>
std::size_t find_any(const std::uint8_t* bytes, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        __m128i hits        = _mm_setzero_si128();
        ((hits =
              _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(Stops))))),
         ...);
        if (const int mask = _mm_movemask_epi8(hits); mask != 0)
            return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < n; ++i)
        if (((bytes[i] == Stops) || ...))
            return i;
    return n;
}

}  // namespace konvert
