// Opening, refilling, writing out and closing buffered files.
#include "files/buffered_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

#include "files/text_keeper.h"

namespace konvert {

thread_local std::int16_t io_result = 0;
thread_local bool io_error          = false;
thread_local io_failure_record io_failure;

namespace {

std::atomic<std::int64_t> bytes_read_count{0};

// The outcome of the most recent file operation, until check_io takes it in.
thread_local int last_outcome = 0;

void note_outcome(int error) {
    last_outcome = error;
}

// The bytes of a write-out or final write that reached the file.
void count_written(buffered_file& f, std::size_t written) {
    if (!f.broken)
        f.good_length += static_cast<std::int64_t>(written);
}

// A failed transfer: also marks the file as broken from here on.
void fail_transfer(buffered_file& f, int error) {
    f.broken = true;
    note_io_failure(f, error);
}

void obtain_buffer(buffered_file& f) {
    f.buffer.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(f.capacity)]);
    if (!f.buffer)
        fail_transfer(f, ENOMEM);
}

}  // namespace

void note_io_failure(const buffered_file& f, int error) {
    io_error = true;
    if (!io_failure.failed) {
        io_failure.failed = true;
        io_failure.error  = error;
        io_failure.file   = f.name;
        if (f.source != nullptr)
            io_failure.reason.assign(f.source->failure_reason());
    }
}

void reset_io_state() {
    io_result    = 0;
    io_error     = false;
    io_failure   = io_failure_record{};
    last_outcome = 0;
}

void check_io() {
    io_result    = static_cast<std::int16_t>(last_outcome);
    last_outcome = 0;
}

void open_reader(buffered_file& f, const std::string& name) {
    f.name   = name;
    io_error = false;
    note_outcome(os_open_read(name, f.file));
    check_io();
    if (io_result != 0)
        fail_transfer(f, io_result);
    f.buffer_start = 0;
    f.buffer_end   = -1;
    f.last_pos     = -1;
    f.end_of_input = false;
    obtain_buffer(f);
}

void create_writer(buffered_file& f, const std::string& name) {
    f.name        = name;
    f.good_length = 0;
    f.broken      = false;
    note_outcome(os_create(name, f.file));
    check_io();
    io_error = false;
    if (io_result != 0)
        fail_transfer(f, io_result);
    f.buffer_start = 0;
    f.buffer_end   = -1;
    f.last_pos     = -1;
    obtain_buffer(f);
}

void start_writer(buffered_file& f, const std::string& name, os_file file, std::int64_t length) {
    f.name         = name;
    f.file         = file;
    f.good_length  = length;
    f.broken       = false;
    f.buffer_start = length;
    f.buffer_end   = length - 1;
    f.last_pos     = length - 1;
    obtain_buffer(f);
}

std::int64_t bytes_read_so_far() {
    return bytes_read_count.load(std::memory_order_relaxed);
}

std::int32_t refill_and_read(buffered_file& f) {
    std::size_t n = 0;
    // Once for a reader of its own file. A shared reader whose position lies
    // beyond the block it read (the file ended before it) reads on from
    // there, so that it sees the end.
    do {
        if (f.keeper != nullptr)
            f.keeper->take(f);
        f.buffer_start = f.buffer_end + 1;
        n              = 0;
        if (f.buffer && f.source != nullptr)
            note_outcome(f.source->read(f.buffer.get(), static_cast<std::size_t>(f.capacity), n));
        else if (f.buffer && f.shared_base >= 0)
            note_outcome(os_read_at(f.file, f.buffer.get(), static_cast<std::size_t>(f.capacity),
                                    f.shared_base + f.buffer_start, n));
        else if (f.buffer)
            note_outcome(os_read(f.file, f.buffer.get(), static_cast<std::size_t>(f.capacity), n));
        else
            note_outcome(EBADF);
        check_io();
        io_error = false;
        if (io_result != 0) {
            n = 0;
            fail_transfer(f, io_result);
        }
        f.buffer_end += static_cast<std::int64_t>(n);
        bytes_read_count.fetch_add(static_cast<std::int64_t>(n), std::memory_order_relaxed);
    } while (n != 0 && f.last_pos > f.buffer_end);
    f.end_of_input = n == 0;
    // At the end this is the first byte of the last block read; a buffer that
    // was never filled answers 0.
    if (n == 0 && f.buffer_start == 0)
        return 0;
    if (!f.buffer)
        return 0;
    // The byte asked for: the block's first, except in the first block of a
    // shared reader, which may start before its position.
    const std::int64_t at = f.last_pos - f.buffer_start;
    return n != 0 && at > 0 ? f.buffer[static_cast<std::size_t>(at)] : f.buffer[0];
}

namespace {

// A reader at the start of its text, drawing from the open file `file` or,
// when `source` is given, from that source.
void start_reader(buffered_file& f, const std::string& name, os_file file, byte_source* source) {
    f.name         = name;
    f.file         = file;
    f.source       = source;
    io_error       = false;
    f.buffer_start = 0;
    f.buffer_end   = -1;
    f.last_pos     = -1;
    f.end_of_input = false;
    if (!f.buffer)
        obtain_buffer(f);
}

}  // namespace

void open_file_reader(buffered_file& f, const std::string& name, os_file file) {
    start_reader(f, name, file, nullptr);
}

void open_source_reader(buffered_file& f, const std::string& name, byte_source& source) {
    start_reader(f, name, os_file{}, &source);
}

void open_source_reader_at(buffered_file& f, const std::string& name, byte_source& source,
                           std::int64_t position) {
    open_source_reader(f, name, source);
    f.buffer_start = position;
    f.buffer_end   = position - 1;
    f.last_pos     = position - 1;
}

void open_shared_reader(buffered_file& f, const buffered_file& source, std::int64_t base,
                        std::int64_t position) {
    f.name        = source.name;
    f.file        = source.file;
    f.shared_base = base;
    f.capacity    = source.capacity;
    // The first refill reads the block that holds `position`; the bytes of
    // that block before it count as read.
    f.buffer_start = position - position % f.capacity;
    f.buffer_end   = f.buffer_start - 1;
    f.last_pos     = position - 1;
    f.end_of_input = false;
    f.broken       = false;
    // A reader reused for another part of the file keeps its buffer.
    if (!f.buffer)
        obtain_buffer(f);
}

void buf_write_bytes(buffered_file& f, const std::uint8_t* bytes, std::size_t count) {
    while (count != 0) {
        const std::int64_t held = f.buffer_end - f.buffer_start + 1;
        if (!f.buffer || held >= f.capacity) {
            // A full buffer is written out when the next byte arrives.
            buf_write_byte(f, *bytes++);
            --count;
            continue;
        }
        const std::size_t room = static_cast<std::size_t>(f.capacity - held);
        const std::size_t n    = count < room ? count : room;
        std::memcpy(f.buffer.get() + held, bytes, n);
        f.buffer_end += static_cast<std::int64_t>(n);
        f.last_pos += static_cast<std::int64_t>(n);
        bytes += n;
        count -= n;
    }
}

void write_out_and_store(buffered_file& f, std::uint8_t b) {
    // The buffer holds `capacity` bytes and b is one more.
    std::size_t written = 0;
    if (f.buffer)
        note_outcome(
            os_write(f.file, f.buffer.get(), static_cast<std::size_t>(f.capacity), written));
    else
        note_outcome(EBADF);
    check_io();
    io_error = false;
    count_written(f, written);
    if (io_result != 0 || written < static_cast<std::size_t>(f.capacity))
        fail_transfer(f, io_result != 0 ? io_result : ENOSPC);
    f.buffer_start += static_cast<std::int64_t>(written);
    f.buffer_end = f.buffer_start;
    f.last_pos   = f.buffer_end;
    if (f.buffer)
        f.buffer[0] = b;
}

namespace {

// Writes the pending bytes, from the buffer's first byte on; a write of zero
// bytes when nothing is pending.
void write_pending(buffered_file& f) {
    const auto pending  = static_cast<std::size_t>(f.buffer_end - f.buffer_start + 1);
    std::size_t written = 0;
    if (f.buffer)
        note_outcome(os_write(f.file, f.buffer.get(), pending, written));
    else
        note_outcome(EBADF);
    check_io();
    io_error = false;
    count_written(f, written);
    if (io_result != 0 || written < pending)
        fail_transfer(f, io_result != 0 ? io_result : ENOSPC);
}

}  // namespace

void flush_writer(buffered_file& f) {
    write_pending(f);
    f.buffer_start = f.buffer_end + 1;  // empty; the next byte goes to index 0
}

void close_writer(buffered_file& f) {
    write_pending(f);
    const bool was_open = f.file.is_open();
    note_outcome(os_close(f.file));
    check_io();
    // A close that fails can mean data the system did not store: it counts
    // as a failed final write for the run.
    if (was_open && io_result != 0)
        fail_transfer(f, io_result);
    f.buffer.reset();
    f.buffer_start = -1;
    f.buffer_end   = -1;
    f.last_pos     = -1;
}

void close_reader(buffered_file& f) {
    if (f.source != nullptr) {
        f.source = nullptr;  // its owner closes it
        note_outcome(0);
        check_io();
    } else if (f.shared_base >= 0) {
        f.file        = os_file{};  // the file stays open for its owner
        f.shared_base = -1;
        note_outcome(0);
        check_io();
    } else {
        note_outcome(os_close(f.file));
        check_io();
    }
    f.buffer.reset();
    f.buffer_start = -1;
    f.buffer_end   = -1;
    f.last_pos     = -1;
}

}  // namespace konvert
