// The console on POSIX file descriptors.
#include "platform/console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/signals.h"

namespace konvert {

namespace {

// Writes all of `size` bytes; 0 or the error number.
int write_all(int fd, const char* data, std::size_t size) {
    // One write may take only part of the bytes: of 4096 with 1000 taken, the next turn offers the
    // remaining 3096.
    while (size != 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write that takes nothing sets no errno; without this test the loop would turn forever.
        if (n == 0)
            return EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

console::console(int out_fd, int in_fd, int err_fd)
    : out_fd_(out_fd),
      in_fd_(in_fd),
      err_fd_(err_fd),
      out_terminal_(::isatty(out_fd) != 0),
      in_terminal_(::isatty(in_fd) != 0),
      err_terminal_(::isatty(err_fd) != 0) {}

console::~console() {
    flush();
}

// Only the first failure is kept. The view is stored, not the characters, so a caller must pass
// text that outlives the console, as the string literals here do.
void console::note_failure(int error, std::string_view stream) {
    if (error_ == 0) {
        error_         = error;
        failed_stream_ = stream;
    }
}

void console::write_out() {
    if (used_ == 0)
        return;
    if (!out_failed_) {
        const int error = write_all(out_fd_, buffer_.data(), used_);
        if (error != 0) {
            out_failed_ = true;
            note_failure(error, "standard output");
        }
    }
    // Emptied after a failure too: append relies on finding room after this call, or its loop
    // would not end.
    used_ = 0;
}

void console::write(std::string_view text) {
    for (const char c : text) {
        if (c == '\n' || c == '\r')
            column_ = 0;
        else
            ++column_;
    }
    append(text);
}

// The size is added without looking at the characters, so a line end in the text would leave
// column_ too high.
void console::write_in_line(std::string_view text) {
    column_ += static_cast<int>(text.size());
    append(text);
}

// With an empty buffer, 5000 bytes go in as 4096, a write, then 904. A buffer that is just full
// waits until more text comes or it is flushed.
void console::append(std::string_view text) {
    while (!text.empty()) {
        if (used_ == buffer_.size())
            write_out();
        const std::size_t room = buffer_.size() - used_;
        const std::size_t n    = text.size() < room ? text.size() : room;
        std::memcpy(buffer_.data() + used_, text.data(), n);
        used_ += n;
        text.remove_prefix(n);
    }
}

void console::line_end() {
    write("\n");
}

void console::move_to_column(int column) {
    static constexpr std::string_view blanks = "                                                  ";
    write("\r");
    // Column 1 or less gives no blanks, only the carriage return.
    int n = column - 1;
    while (n > 0) {
        const int step = n < static_cast<int>(blanks.size()) ? n : static_cast<int>(blanks.size());
        write_in_line(blanks.substr(0, static_cast<std::size_t>(step)));
        n -= step;
    }
}

bool console::flush() {
    write_out();
    return !out_failed_;
}

read_status console::read_line(std::string& line) {
    line.clear();
    // A question still in the buffer must be visible before the wait for its answer.
    if (!flush())
        return read_status::failed;
    // One byte at a time: nothing behind the line end is taken from the input.
    for (;;) {
        // Waiting in poll, not in read, with the stop test between waits: a
        // signal that arrives just before the wait still ends it.
        if (stop_signal() != 0)
            return read_status::interrupted;
        pollfd p{in_fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        // Any other poll error goes on to the read, which then reports what is wrong with the
        // descriptor.
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        char c;
        const ssize_t n = ::read(in_fd_, &c, 1);
        if (n < 0) {
            if (errno == EINTR) {
                if (stop_signal() != 0)
                    return read_status::interrupted;
                continue;
            }
            note_failure(errno, "standard input");
            return read_status::failed;
        }
        // The count is tested first, as c holds nothing at the end of the input. That end and an
        // empty line both return read_status::line with an empty string.
        if (n == 0 || c == '\n')
            break;
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (in_terminal_ && out_terminal_)
        column_ = 0;  // the terminal echoed the answer and its line end
    else
        line_end();
    return read_status::line;
}

void console::failure_line(std::string_view text) {
    // Only when both streams are terminals can the message land behind an open line. The line end
    // enters the buffer here, so write_out puts it before the message.
    if (column_ != 0 && out_terminal_ && err_terminal_)
        line_end();
    write_out();
    std::string message = "konvert: ";
    message.append(text);
    message.push_back('\n');
    write_all(err_fd_, message.data(), message.size());
}

void console::error_text(std::string_view text) {
    write_out();
    write_all(err_fd_, text.data(), text.size());
}

}  // namespace konvert
