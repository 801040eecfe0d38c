// What an input is, told by its first bytes (never by its name): plain text,
// a compressed stream, or an archive of files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace konvert {

enum class input_kind {
    plain,
    gzip,
    zstd,
    xz,
    bzip2,
    zip,
    seven_zip,
    tar,
};

// The bytes to look at: enough for the mark of a tar archive.
inline constexpr std::size_t input_head_size = 512;

// The kind of the input that begins with `head` (at most input_head_size
// bytes, fewer when the input is shorter).
input_kind kind_of_input(const std::uint8_t* head, std::size_t size);

// True for the kinds that are archives of several files.
bool is_archive(input_kind kind);

// The kind's usual name ("gzip", "zip", ...), "plain" for plain text.
std::string_view input_kind_name(input_kind kind);

}  // namespace konvert
