// Telling the kind of an input by its first bytes.
#include "files/input_kind.h"

#include <cstring>

namespace konvert {

namespace {

bool starts_with(const std::uint8_t* head, std::size_t size, std::string_view mark) {
    return size >= mark.size() && std::memcmp(head, mark.data(), mark.size()) == 0;
}

// A zstd frame, or a skippable frame (magic 0x184D2A50 to 0x184D2A5F, stored
// least significant byte first), which may come before the first frame.
bool zstd_start(const std::uint8_t* head, std::size_t size) {
    if (starts_with(head, size, std::string_view("\x28\xB5\x2F\xFD", 4)))
        return true;
    return size >= 4 && (head[0] & 0xF0) == 0x50 && head[1] == 0x2A && head[2] == 0x4D
           && head[3] == 0x18;
}

}  // namespace

input_kind kind_of_input(const std::uint8_t* head, std::size_t size) {
    if (starts_with(head, size, "\x1F\x8B"))
        return input_kind::gzip;
    if (zstd_start(head, size))
        return input_kind::zstd;
    if (starts_with(head, size, std::string_view("\xFD" "7zXZ\0", 6)))
        return input_kind::xz;
    // "BZh" and the block size digit 1 to 9.
    if (starts_with(head, size, "BZh") && size >= 4 && head[3] >= '1' && head[3] <= '9')
        return input_kind::bzip2;
    // A local file header, or the end record of an empty archive.
    if (starts_with(head, size, "PK\x03\x04") || starts_with(head, size, "PK\x05\x06"))
        return input_kind::zip;
    if (starts_with(head, size, "7z\xBC\xAF\x27\x1C"))
        return input_kind::seven_zip;
    // The mark of a POSIX or GNU tar header at byte 257.
    if (size >= 263 && std::memcmp(head + 257, "ustar", 5) == 0)
        return input_kind::tar;
    return input_kind::plain;
}

bool is_archive(input_kind kind) {
    return kind == input_kind::zip || kind == input_kind::seven_zip || kind == input_kind::tar;
}

std::string_view input_kind_name(input_kind kind) {
    switch (kind) {
        case input_kind::plain:
            return "plain";
        case input_kind::gzip:
            return "gzip";
        case input_kind::zstd:
            return "zstd";
        case input_kind::xz:
            return "xz";
        case input_kind::bzip2:
            return "bzip2";
        case input_kind::zip:
            return "zip";
        case input_kind::seven_zip:
            return "7z";
        case input_kind::tar:
            return "tar";
    }
    return "plain";
}

}  // namespace konvert
