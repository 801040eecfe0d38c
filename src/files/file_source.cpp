/*
 * Opens a file by name, holds it until the next open or destruction, and hands reads straight to
 * the system; open must succeed first.
 */
#include "files/file_source.h"

namespace konvert {

file_source::~file_source() {
    if (file_.is_open())
        os_close(file_);
}

int file_source::open(const std::string& name) {
    if (file_.is_open())
        os_close(file_);
    size_ = 0;
    int e = os_open_read(name, file_);
    if (e == 0)
        e = os_file_size(name, size_);
    return e;
}

int file_source::read(void* data, std::size_t size, std::size_t& count) {
    return os_read(file_, data, size, count);
}

}  // namespace konvert
