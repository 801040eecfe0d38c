// Compressed streams and archives made at test time with libarchive's
// writer, so that no compressed file is stored. Header-only.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace konvert::test {

// Produces compressed test data in memory, mostly by driving libarchive's writer. One text goes
// through packed(), which puts a single filter around the raw format, while archived() picks a
// container format, with a filter for the compressed tar kinds. Both hand the configured writer to
// detail::write_members, which opens it, writes the entries and returns the bytes. Format and
// filter have to be chosen before that call, because libarchive wants them fixed when the archive
// is opened. The skippable frame is laid out by hand without libarchive.
enum class packing { gzip, zstd, xz, bzip2 };

inline const char* packing_name(packing p) {
    switch (p) {
        case packing::gzip:
            return "gzip";
        case packing::zstd:
            return "zstd";
        case packing::xz:
            return "xz";
        case packing::bzip2:
            return "bzip2";
    }
    return "?";
}

enum class archive_kind { zip, seven_zip, tar, tar_gzip, tar_zstd };

using member = std::pair<std::string, std::string>;  // name, contents

namespace detail {

inline void add_filter(archive* a, packing p) {
    switch (p) {
        case packing::gzip:
            archive_write_add_filter_gzip(a);
            break;
        case packing::zstd:
            archive_write_add_filter_zstd(a);
            break;
        case packing::xz:
            archive_write_add_filter_xz(a);
            break;
        case packing::bzip2:
            archive_write_add_filter_bzip2(a);
            break;
    }
}

// Writes the members into memory with the writer `a`, set up by the caller.
inline std::string write_members(archive* a, const std::vector<member>& members) {
    // The memory writer cannot grow its buffer, so the size is estimated generously for headers,
    // padding and contents that do not shrink. One member of 100 bytes gives 1024 + 2 * (100 +
    // 1024) = 3272 bytes.
    std::vector<char> out(1024 + [&] {
        std::size_t n = 0;
        for (const member& m : members)
            n += m.second.size() + 1024;
        return 2 * n;
    }());
    std::size_t used = 0;
    // A last block of one byte means no padding, so the result ends where the real data ends.
    archive_write_set_bytes_in_last_block(a, 1);
    if (archive_write_open_memory(a, out.data(), out.size(), &used) != ARCHIVE_OK)
        return {};
    for (const member& m : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.first.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // Must be set before the header is written: formats such as tar record the size there.
        archive_entry_set_size(e, static_cast<la_int64_t>(m.second.size()));
        archive_write_header(a, e);
        archive_write_data(a, m.second.data(), m.second.size());
        archive_entry_free(e);
    }
    // Closing flushes the filter and writes trailers such as the zip directory, so `used` is final
    // only after it.
    archive_write_close(a);
    archive_write_free(a);
    return std::string(out.data(), used);
}

}  // namespace detail

// `text` as one compressed stream (one gzip member, one zstd frame, ...).
inline std::string packed(std::string_view text, packing p) {
    archive* a = archive_write_new();
    detail::add_filter(a, p);
    archive_write_set_format_raw(a);
    // The raw format takes exactly one entry and stores only its contents, so the name given here
    // does not matter.
    return detail::write_members(a, {{"data", std::string(text)}});
}

inline std::string archived(const std::vector<member>& members, archive_kind kind) {
    archive* a = archive_write_new();
    switch (kind) {
        case archive_kind::zip:
            archive_write_set_format_zip(a);
            break;
        case archive_kind::seven_zip:
            archive_write_set_format_7zip(a);
            break;
        case archive_kind::tar:
            archive_write_set_format_pax_restricted(a);
            break;
        case archive_kind::tar_gzip:
            archive_write_set_format_pax_restricted(a);
            archive_write_add_filter_gzip(a);
            break;
        case archive_kind::tar_zstd:
            archive_write_set_format_pax_restricted(a);
            archive_write_add_filter_zstd(a);
            break;
    }
    return detail::write_members(a, members);
}

// A zstd skippable frame holding `payload`.
inline std::string zstd_skippable_frame(std::string_view payload) {
    std::string frame("\x50\x2A\x4D\x18", 4);
    const auto n = static_cast<std::uint32_t>(payload.size());
    // The length goes out as four bytes, lowest first: 300 bytes of payload give 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        frame.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    frame.append(payload);
    return frame;
}

}  // namespace konvert::test
