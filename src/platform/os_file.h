// The operating system's file services, each reporting an error number
// (errno, 0 for success). Transfers retry when a signal interrupts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace konvert {

struct os_file {
    int fd = -1;
    bool is_open() const { return fd >= 0; }
};

// Opens an existing regular file for reading. A directory is refused (EISDIR),
// and so is any other file that is not regular (EINVAL), without waiting.
[[nodiscard]] int os_open_read(const std::string& name, os_file& file);
// True when `name` names a pipe (a named one, or /dev/fd/N of the shell's
// `<(...)`) or a character device (/dev/stdin, a terminal): input that is
// read as it arrives, once.
bool is_stream_file(const std::string& name);
// 0 when the stream file `name` may be opened for reading, else the reason
// (it is not opened: closing a pipe's only reader would end its writer).
int stream_access_error(const std::string& name);
// Opens the stream file `name` for reading without waiting for a writer
// (reads then wait, as they do on standard input: see read_arriving). A
// file of any other kind gives EINVAL (EISDIR for a directory).
[[nodiscard]] int os_open_stream(const std::string& name, os_file& file);
// Creates `name` as a new empty file for writing, replacing a file of that
// name. A file without any write permission bit is not replaced (EACCES),
// also for a user whom the system would let write it.
[[nodiscard]] int os_create(const std::string& name, os_file& file);
[[nodiscard]] int os_remove(const std::string& name);
// Opens an existing regular file for writing without changing it, its
// position at its end: for adding to it, or for knowing that it could be
// replaced. The write-protection rule of os_create holds here too.
[[nodiscard]] int os_open_write(const std::string& name, os_file& file);
// 0 when a file could be created in, or removed from, the directory of
// `name` (everything up to its last "/"; the current directory without one).
[[nodiscard]] int os_directory_writable(const std::string& name);
// Takes the advisory lock of an open file without waiting: EWOULDBLOCK when
// another process holds it. Closing the file releases it.
[[nodiscard]] int os_lock(const os_file& file);
// Makes the file's contents durable (fsync).
[[nodiscard]] int os_sync(const os_file& file);
// Makes the directory entries of the directory of `name` durable.
[[nodiscard]] int os_sync_directory(const std::string& name);
// Reads up to `size` bytes; `count` receives the number read (0 at the end).
[[nodiscard]] int os_read(os_file& file, void* data, std::size_t size, std::size_t& count);
// One transfer of up to `size` bytes: on a pipe, what has arrived (at least
// one byte, or 0 at the end). `count` as for os_read.
[[nodiscard]] int os_read_some(os_file& file, void* data, std::size_t size, std::size_t& count);
// Waits at most `timeout_ms` milliseconds until a read of `file` would not
// wait: 0 then (also at its end or on an error to come), ETIMEDOUT when the
// time ran out, EINTR when a signal arrived.
[[nodiscard]] int os_wait_readable(const os_file& file, int timeout_ms);
// Asks for the buffer of the pipe `file` to hold `size` bytes, so that each
// read takes more at once (the system may give less, or nothing for a file
// that is not a pipe; either is fine).
void os_widen_pipe(const os_file& file, int size);
// Reads up to `size` bytes from `offset` on, without moving the file's
// position: several readers may share one open file. `count` as for os_read.
[[nodiscard]] int os_read_at(const os_file& file, void* data, std::size_t size, std::int64_t offset,
                             std::size_t& count);
// Writes `size` bytes; `count` receives the number written, less on failure.
[[nodiscard]] int os_write(os_file& file, const void* data, std::size_t size, std::size_t& count);
// Moves the file's position to `offset` counted from the start (SEEK_SET),
// the position (SEEK_CUR) or the end (SEEK_END); `position` receives the new
// one. A pipe answers ESPIPE.
[[nodiscard]] int os_seek(os_file& file, std::int64_t offset, int whence, std::int64_t& position);
// A second descriptor of the open file `file` (sharing its position), closed
// apart from it.
[[nodiscard]] int os_duplicate(const os_file& file, os_file& copy);
// Closes the file (a file that is not open gives EBADF).
int os_close(os_file& file);

// Sets the file's length to `size` bytes (cutting it back after a failure).
[[nodiscard]] int os_truncate(const std::string& name, std::int64_t size);
// The file's length in bytes; `size` is 0 when the file cannot be asked.
[[nodiscard]] int os_file_size(const std::string& name, std::int64_t& size);

// The length of an open regular file and the offset its next read starts
// from. A file of any other kind (a pipe, a device, a system file that has no
// length) answers EINVAL.
[[nodiscard]] int os_regular_extent(const os_file& file, std::int64_t& size,
                                    std::int64_t& position);

// 0 when `name` names a regular file that can be opened for reading, else the
// reason it cannot (ENOENT for the empty name, EISDIR for a directory).
int file_open_error(const std::string& name);
// True when `name` names a regular file that can be opened for reading. Only
// read access is asked: a read-only file is found. Creates nothing; an empty
// name is never a file.
bool file_exists(const std::string& name);

// What `name` is when it names something other than a regular file: "is a
// directory", "is a pipe", "is a device", "is a socket"; empty for a regular
// file and for a name that names nothing.
std::string file_kind(const std::string& name);
// True when `name` names a directory.
bool is_directory(const std::string& name);
// The names of the entries of the directory `name` (without "." and ".."),
// and whether each is a directory: 0, or the error number.
struct directory_entry {
    std::string name;
    bool directory = false;
};
[[nodiscard]] int list_directory(const std::string& name, std::vector<directory_entry>& entries);

// True when the two names are the same file (device and inode), both existing.
bool same_file(const std::string& a, const std::string& b);

// The absolute current directory, ending in "/"; empty when the system
// cannot give it (the directory was removed).
std::string current_directory();

// The system's text for an error number.
std::string error_text(int error);

}  // namespace konvert
