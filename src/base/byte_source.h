// Bytes read forward in blocks from somewhere: a file, a stream, or memory a
// test gives. Readers of the database format draw their bytes through it, so
// that they know nothing of the system's files.
#pragma once

#include <cstddef>
#include <string_view>

namespace konvert {

class byte_source {
public:
    // Reads up to `size` bytes; `count` receives the number read (0 at the
    // end). Returns 0, or the error number of a failed read.
    virtual int read(void* data, std::size_t size, std::size_t& count) = 0;
    // After a failed read: the reason in the source's own words, when it has
    // more to say than the error number (a decompressor's message).
    virtual std::string_view failure_reason() const { return {}; }

protected:
    ~byte_source() = default;
};

}  // namespace konvert
