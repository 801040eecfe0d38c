// libarchive, loaded at the first input that needs it (gzip, xz and bzip2
// streams, zip, 7z and tar archives): a run over plain or zstd inputs starts
// without the library and the many it brings, and runs where it is missing.
// The declarations are the library's own (<archive.h>); only the calls come
// from the library loaded.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>

namespace konvert {

// The calls the decoder makes.
#define KONVERT_ARCHIVE_CALLS(X)                                                                  \
    X(archive_read_new)                                                                           \
    X(archive_read_free)                                                                          \
    X(archive_read_support_format_zip)                                                            \
    X(archive_read_support_format_7zip)                                                           \
    X(archive_read_support_format_tar)                                                            \
    X(archive_read_support_format_gnutar)                                                         \
    X(archive_read_support_format_raw)                                                            \
    X(archive_read_support_format_empty)                                                          \
    X(archive_read_support_filter_all)                                                            \
    X(archive_read_set_callback_data)                                                             \
    X(archive_read_set_read_callback)                                                             \
    X(archive_read_set_seek_callback)                                                             \
    X(archive_read_open1)                                                                         \
    X(archive_read_next_header)                                                                   \
    X(archive_read_data)                                                                          \
    X(archive_format)                                                                             \
    X(archive_error_string)                                                                       \
    X(archive_entry_pathname)                                                                     \
    X(archive_entry_filetype)

struct archive_calls {
#define KONVERT_ARCHIVE_MEMBER(name) decltype(&::name) name = nullptr;
    KONVERT_ARCHIVE_CALLS(KONVERT_ARCHIVE_MEMBER)
#undef KONVERT_ARCHIVE_MEMBER
};

// The library's calls, the library loaded at the first call (from any
// thread); nullptr when it cannot be loaded or lacks one of them, and then
// `problem` says why in one line.
const archive_calls* archive_library(std::string& problem);

// The file name loaded: the library's runtime name, unless the environment
// variable KONVERT_ARCHIVE_LIBRARY names another (the tests name a missing
// one).
std::string archive_library_name();

}  // namespace konvert
