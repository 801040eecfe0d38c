// Buffered byte files: the PGN file is read and the two database files are
// written byte by byte through one buffer each (10000 bytes), so that the
// system sees only transfers of whole buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/byte_source.h"
#include "platform/os_file.h"

namespace konvert {

class text_keeper;

inline constexpr std::int32_t file_buffer_size = 10000;

// The result of the last file operation taken in by check_io, and the I/O
// error flag: true when the most recent transfer (open, create, refill,
// write-out, final write) failed. Each thread has its own (the parallel run
// reads the PGN file on one thread and writes the database on another).
extern thread_local std::int16_t io_result;
extern thread_local bool io_error;

// A failed transfer is also kept for the whole run: a later successful
// transfer does not clear it. It names the file and the system's reason.
// Like io_error, one record per thread.
struct io_failure_record {
    bool failed = false;
    int error   = 0;  // errno
    std::string file;
    std::string reason;  // the reader's own words for it (a decompressor's), if any
};
extern thread_local io_failure_record io_failure;

// Resets io_result, io_error and io_failure of the calling thread (start of a
// run, test set-up).
void reset_io_state();

// Takes in the outcome of the most recent file operation (0 for success).
void check_io();

struct buffered_file {
    std::unique_ptr<std::uint8_t[]> buffer;  // none while the file is closed
    // Positions are counted from 0. They are 64-bit so that inputs beyond
    // 2 GiB are read correctly; for smaller files they are the 32-bit values.
    std::int64_t buffer_start = 0;
    std::int64_t buffer_end   = -1;  // buffer_start - 1 while the buffer holds nothing
    std::int64_t last_pos     = -1;  // last byte returned or appended; -1 before the first
    os_file file;
    std::string name;
    bool end_of_input = false;  // reader only
    // Writer only: the bytes that reached the file in order before its first
    // failed transfer. Behind them the file's contents are not the stream's
    // (bytes a failed write-out dropped are missing), so after a failure the
    // file is good only up to here.
    std::int64_t good_length = 0;
    bool broken              = false;  // a transfer of this writer has failed
    // The buffer's size; 10000 except in tests that cross refill boundaries.
    std::int32_t capacity = file_buffer_size;
    // Reader only: -1 for a reader of its own open file, which reads it in
    // sequence. Otherwise the reader shares another reader's open file and
    // reads it at given places: its position p is the file's byte
    // shared_base + p, and closing it leaves the file open.
    std::int64_t shared_base = -1;
    // Reader only: where the bytes come from when they are not read from
    // `file` (standard input, a decompressed stream, an archive member).
    byte_source* source = nullptr;
    // Reader only: when set, it is given the buffer's bytes before each
    // refill replaces them.
    text_keeper* keeper = nullptr;
};

// Records a failure of `f` with the error number `error` in io_error and, if
// it is the run's first, in io_failure, without counting it as a failed
// transfer: for a limit the caller finds before it writes, such as an offset
// that would no longer fit.
void note_io_failure(const buffered_file& f, int error);

void open_reader(buffered_file& f, const std::string& name);
void create_writer(buffered_file& f, const std::string& name);
// Makes `f` a writer of `file`, already open for writing and `length` bytes
// long: the bytes written go on at its end (a file created beforehand, or
// one that grows).
void start_writer(buffered_file& f, const std::string& name, os_file file, std::int64_t length);
void close_reader(buffered_file& f);
// Makes `f` a reader of the open file `file` (taken over: closed with the
// reader) from its current position on, named `name` in messages.
void open_file_reader(buffered_file& f, const std::string& name, os_file file);
// Makes `f` a reader of the bytes of `source`, named `name` in messages.
// With `position`, the first byte it gives counts as the text's byte at that
// position.
void open_source_reader_at(buffered_file& f, const std::string& name, byte_source& source,
                           std::int64_t position);
void open_source_reader(buffered_file& f, const std::string& name, byte_source& source);

// Makes `f` a second reader of the file that the reader `source` has open,
// without moving that reader: `f` counts positions from the file's byte
// `base` (where `source` started) and its next byte is the one at `position`.
// Its blocks lie where those of a reader starting at `base` would lie, at
// multiples of the capacity, so a failing part of the disk fails the same
// read. A reader at position 0 is at the start of the text, as after
// open_reader.
void open_shared_reader(buffered_file& f, const buffered_file& source, std::int64_t base,
                        std::int64_t position);
void close_writer(buffered_file& f);
// Writes a writer's pending bytes now and empties its buffer; a failure counts
// as a failed write-out. (The index follows the games file this way, so that
// after a failure of the games file the index on disk covers its games.)
void flush_writer(buffered_file& f);

// The bytes that the refills of all readers have taken in so far (for the
// progress line's share of the input read).
std::int64_t bytes_read_so_far();

// Refills the buffer of a reader and returns the next byte (out of line).
std::int32_t refill_and_read(buffered_file& f);

// The next byte of the file, 0 to 255. At the end of the input it sets
// end_of_input and returns the first byte of the last block read (0 when the
// buffer was never filled).
inline std::int32_t buf_read_char(buffered_file& f) {
    ++f.last_pos;
    if (f.last_pos <= f.buffer_end)
        return f.buffer[static_cast<std::size_t>(f.last_pos - f.buffer_start)];
    return refill_and_read(f);
}

void write_out_and_store(buffered_file& f, std::uint8_t b);

// Appends the low 8 bits of `value`. A full buffer is written out only when
// one more byte arrives.
inline void buf_write_byte(buffered_file& f, std::int32_t value) {
    const auto b = static_cast<std::uint8_t>(value & 0xFF);
    ++f.last_pos;
    ++f.buffer_end;
    if (f.buffer_end - f.buffer_start + 1 <= f.capacity && f.buffer) {
        f.buffer[static_cast<std::size_t>(f.buffer_end - f.buffer_start)] = b;
        return;
    }
    write_out_and_store(f, b);
}

// Appends `count` bytes: the same as buf_write_byte for each of them, with the
// bytes that fit into the buffer copied at once.
void buf_write_bytes(buffered_file& f, const std::uint8_t* bytes, std::size_t count);

// Appends a 32-bit value as four bytes, most significant first.
inline void buf_write_long(buffered_file& f, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    buf_write_byte(f, static_cast<std::int32_t>((v >> 24) & 0xFF));
    buf_write_byte(f, static_cast<std::int32_t>((v >> 16) & 0xFF));
    buf_write_byte(f, static_cast<std::int32_t>((v >> 8) & 0xFF));
    buf_write_byte(f, static_cast<std::int32_t>(v & 0xFF));
}

}  // namespace konvert
