// A regular file read forward as a byte_source, closed with its owner.
#pragma once

#include <cstdint>
#include <string>

#include "base/byte_source.h"
#include "platform/os_file.h"

namespace konvert {

class file_source final : public byte_source {
public:
    file_source() = default;
    ~file_source();
    file_source(const file_source&)            = delete;
    file_source& operator=(const file_source&) = delete;

    // Opens `name` for reading and learns its length: 0 or the error number.
    [[nodiscard]] int open(const std::string& name);
    int read(void* data, std::size_t size, std::size_t& count) override;
    std::int64_t size() const { return size_; }

private:
    os_file file_;
    std::int64_t size_ = 0;
};

}  // namespace konvert
