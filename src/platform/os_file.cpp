// POSIX file services.
#include "platform/os_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace konvert {

namespace {

// Opens `name` for reading without waiting (the open of a pipe that has no
// writer would wait for one; a regular file ignores the flag) and keeps it
// when `accepts` takes its kind of file: 0, or the error number (EISDIR for a
// directory, EINVAL for a kind not taken).
int open_for_reading(const std::string& name, os_file& file, bool (*accepts)(mode_t)) {
    // Set before any check, so that every error return leaves -1 here. A descriptor the object
    // still held would be overwritten, not closed.
    file.fd = -1;
    if (name.empty())
        return ENOENT;
    int fd;
    do {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    // The kind is asked of the open descriptor, not of the name, so it describes the very file
    // that will be read even if the name changes hands meanwhile.
    struct stat st;
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!accepts(st.st_mode))
        error = EINVAL;
    // The error was saved above because close may change errno.
    if (error != 0) {
        ::close(fd);
        return error;
    }
    file.fd = fd;
    return 0;
}

}  // namespace

int os_open_read(const std::string& name, os_file& file) {
    // A pipe, a device or a socket is input that may never end.
    return open_for_reading(name, file, [](mode_t mode) { return S_ISREG(mode); });
}

// stat follows symbolic links, so a link to a pipe counts as a stream. A name that cannot be
// examined does not.
bool is_stream_file(const std::string& name) {
    struct stat st;
    return !name.empty() && ::stat(name.c_str(), &st) == 0
           && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

// Judges by name alone and opens nothing, so a waiting writer of the pipe is not disturbed. A name
// that does not exist gets EINVAL, as it is neither a stream nor a directory.
int stream_access_error(const std::string& name) {
    if (name.empty())
        return ENOENT;
    if (!is_stream_file(name))
        return is_directory(name) ? EISDIR : EINVAL;
    return ::access(name.c_str(), R_OK) == 0 ? 0 : errno;
}

// The non-blocking flag stays on the descriptor: reading a pipe that has a writer but no data yet
// returns EAGAIN at once. Waiting is the work of os_wait_readable.
int os_open_stream(const std::string& name, os_file& file) {
    return open_for_reading(name, file,
                            [](mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode); });
}

int os_create(const std::string& name, os_file& file) {
    file.fd = -1;
    if (name.empty())
        return ENOENT;
    struct stat st;
    if (::stat(name.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return EISDIR;
        // A write-protected file is kept, whoever runs the program.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return EACCES;
        // Replace, do not overwrite: a file linked under another name stays as it was.
        ::unlink(name.c_str());
    }
    int fd;
    do {
        // O_TRUNC matters when the unlink above did not succeed: the old file is then emptied in
        // place. The process umask narrows 0666, for example 022 to 0644.
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    file.fd = fd;
    return 0;
}

int os_remove(const std::string& name) {
    return ::unlink(name.c_str()) == 0 ? 0 : errno;
}

int os_open_write(const std::string& name, os_file& file) {
    file.fd = -1;
    if (name.empty())
        return ENOENT;
    struct stat st;
    if (::stat(name.c_str(), &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    // Tested before the open, because opening a pipe for writing would wait for a reader.
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return EACCES;
    int fd;
    do {
        // Without O_CREAT a file that vanished since the stat is an error, not a new empty file.
        // O_APPEND puts each write at the end, wherever os_seek has moved.
        fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    file.fd = fd;
    return 0;
}

namespace {

// "out/a" gives "out", "/a" gives "/" and "a" gives ".". The root needs its own case, since
// cutting at position 0 would leave an empty name.
std::string directory_of(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

}  // namespace

int os_directory_writable(const std::string& name) {
    const std::string dir = directory_of(name);
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    // Creating an entry in a directory takes both write and search permission.
    return ::access(dir.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

int os_lock(const os_file& file) {
    if (!file.is_open())
        return EBADF;
    int result;
    do {
        // LOCK_NB returns EWOULDBLOCK at once when another holder has the lock. The lock belongs
        // to the open file, so a copy from os_duplicate shares it and keeps it alive.
        result = ::flock(file.fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

int os_sync(const os_file& file) {
    if (!file.is_open())
        return EBADF;
    return ::fsync(file.fd) == 0 ? 0 : errno;
}

// Syncing a file does not cover its entry in the directory; that the name survives a crash needs
// this second sync.
int os_sync_directory(const std::string& name) {
    const std::string dir = directory_of(name);
    const int fd          = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

namespace {

// Reads until `size` bytes have come or the file ends; `read_part(p, n,
// done)` makes one transfer of up to n bytes into p, `done` bytes in.
template <typename Transfer>
int read_fully(void* data, std::size_t size, std::size_t& count, Transfer read_part) {
    auto* p = static_cast<char*>(data);
    // The caller sets count to 0 first. After an error it still tells how many bytes came; a
    // result of 0 with count below size means the file ended.
    while (count < size) {
        const ssize_t n = read_part(p + count, size - count, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        count += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

int os_read(os_file& file, void* data, std::size_t size, std::size_t& count) {
    count = 0;
    if (!file.is_open())
        return EBADF;
    return read_fully(data, size, count,
                      [&](char* p, std::size_t n, std::size_t) { return ::read(file.fd, p, n); });
}

// Makes one successful transfer and returns what it brought, without filling the buffer. For a
// nonzero size, a count of 0 is the end of the input.
int os_read_some(os_file& file, void* data, std::size_t size, std::size_t& count) {
    count = 0;
    if (!file.is_open())
        return EBADF;
    for (;;) {
        const ssize_t n = ::read(file.fd, data, size);
        if (n >= 0) {
            count = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR)
            return errno;
    }
}

int os_wait_readable(const os_file& file, int timeout_ms) {
    if (!file.is_open())
        return 0;  // the read that follows reports it
    pollfd p{file.fd, POLLIN, 0};
    const int n = ::poll(&p, 1, timeout_ms);
    // A hang-up or an error on the descriptor also counts as ready, so that the read that follows
    // reports it.
    if (n > 0)
        return 0;
    if (n == 0)
        return ETIMEDOUT;
    // EINTR is handed back, not retried, so that the caller gets control after a signal.
    return errno == EINTR ? EINTR : 0;
}

void os_widen_pipe(const os_file& file, int size) {
    if (!file.is_open())
        return;
    struct stat st;
    if (::fstat(file.fd, &st) != 0 || !S_ISFIFO(st.st_mode))
        return;
    const int now = ::fcntl(file.fd, F_GETPIPE_SZ);
    // Only ever enlarges, and a refusal is ignored: the pipe then keeps its size and still works.
    if (now >= 0 && now < size)
        (void)::fcntl(file.fd, F_SETPIPE_SZ, size);
}

int os_read_at(const os_file& file, void* data, std::size_t size, std::int64_t offset,
               std::size_t& count) {
    count = 0;
    if (!file.is_open())
        return EBADF;
    if (offset < 0)
        return EINVAL;
    return read_fully(data, size, count, [&](char* p, std::size_t n, std::size_t done) {
        // With offset 1000 and 60 bytes done, the next transfer starts at 1060. pread leaves the
        // file position alone, so os_read goes on where it was.
        return ::pread(file.fd, p, n, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    });
}

int os_write(os_file& file, const void* data, std::size_t size, std::size_t& count) {
    count = 0;
    if (!file.is_open())
        return EBADF;
    const auto* p = static_cast<const char*>(data);
    while (count < size) {
        const ssize_t n = ::write(file.fd, p + count, size - count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        // After an error count tells how much was written before it.
        count += static_cast<std::size_t>(n);
    }
    return 0;
}

int os_seek(os_file& file, std::int64_t offset, int whence, std::int64_t& position) {
    position = -1;
    if (!file.is_open())
        return EBADF;
    const off_t at = ::lseek(file.fd, static_cast<off_t>(offset), whence);
    if (at < 0)
        return errno;
    position = static_cast<std::int64_t>(at);
    return 0;
}

int os_duplicate(const os_file& file, os_file& copy) {
    copy.fd = -1;
    if (!file.is_open())
        return EBADF;
    // The lowest free number from 3 up is taken, so the copy never becomes a standard stream, even
    // if one is closed. Both descriptors share one file position.
    const int fd = ::fcntl(file.fd, F_DUPFD_CLOEXEC, 3);
    if (fd < 0)
        return errno;
    copy.fd = fd;
    return 0;
}

int os_close(os_file& file) {
    if (!file.is_open())
        return EBADF;
    const int fd = file.fd;
    // Cleared before the close, so a second os_close gets EBADF and cannot close a number that has
    // since been given to another file.
    file.fd      = -1;
    // On Linux the descriptor is gone even when close reports EINTR: no retry.
    return ::close(fd) == 0 ? 0 : errno;
}

int os_truncate(const std::string& name, std::int64_t size) {
    int result;
    do {
        result = ::truncate(name.c_str(), static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

int os_file_size(const std::string& name, std::int64_t& size) {
    size = 0;
    struct stat st;
    if (::stat(name.c_str(), &st) != 0)
        return errno;
    size = static_cast<std::int64_t>(st.st_size);
    return 0;
}

int os_regular_extent(const os_file& file, std::int64_t& size, std::int64_t& position) {
    size     = 0;
    position = 0;
    if (!file.is_open())
        return EBADF;
    struct stat st;
    if (::fstat(file.fd, &st) != 0)
        return errno;
    // Some system files (/proc) call themselves regular and have length 0.
    if (!S_ISREG(st.st_mode) || st.st_size <= 0)
        return EINVAL;
    // Both results stay 0 until this call has succeeded too, so a caller never sees a size without
    // its position.
    const off_t at = ::lseek(file.fd, 0, SEEK_CUR);
    if (at < 0)
        return errno;
    size     = static_cast<std::int64_t>(st.st_size);
    position = static_cast<std::int64_t>(at);
    return 0;
}

int file_open_error(const std::string& name) {
    os_file f;
    const int error = os_open_read(name, f);
    if (error == 0)
        os_close(f);
    return error;
}

// True only for a regular file that can be opened for reading; a directory, a pipe or an
// unreadable file gives false.
bool file_exists(const std::string& name) {
    return file_open_error(name) == 0;
}

std::string file_kind(const std::string& name) {
    struct stat st;
    if (name.empty() || ::stat(name.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return "is a directory";
    if (S_ISFIFO(st.st_mode))
        return "is a pipe";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "is a device";
    if (S_ISSOCK(st.st_mode))
        return "is a socket";
    return "is not a regular file";
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    // Device and inode together identify a file, so hard links and symbolic links to it compare
    // equal however the paths are spelled.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string current_directory() {
    // The path is held whole, however long: grow the buffer until it fits.
    std::string dir(256, '\0');
    for (;;) {
        if (::getcwd(dir.data(), dir.size()) != nullptr) {
            dir.resize(std::strlen(dir.c_str()));
            break;
        }
        if (errno != ERANGE)
            return {};
        // ERANGE means the path did not fit: 256 grows to 512, then 1024. Any other error ends
        // with an empty string.
        dir.resize(dir.size() * 2);
    }
    // The root already ends in a slash and must not become "//".
    if (dir.back() != '/')
        dir.push_back('/');
    return dir;
}

std::string error_text(int error) {
    return std::strerror(error);
}

bool is_directory(const std::string& name) {
    struct stat st;
    return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int list_directory(const std::string& name, std::vector<directory_entry>& entries) {
    entries.clear();
    DIR* dir = ::opendir(name.c_str());
    if (dir == nullptr)
        return errno;
    const std::string prefix = name.ends_with('/') ? name : name + "/";
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared in each round because the stat in is_directory may have set it.
        errno                   = 0;
        const dirent* entry     = ::readdir(dir);
        if (entry == nullptr) {
            const int error = errno;
            ::closedir(dir);
            return error;
        }
        const std::string_view base(entry->d_name);
        if (base == "." || base == "..")
            continue;
        directory_entry e;
        e.name.assign(base);
        // The prefix is needed because entry names are relative to the listed directory, not the
        // current one. A link to a directory counts as a directory.
        e.directory = is_directory(prefix + e.name);
        entries.push_back(std::move(e));
    }
}

}  // namespace konvert
