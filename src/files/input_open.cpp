// Opening inputs and reading plain streams.
#include "files/input_open.h"

#include <cerrno>
#include <cstring>

#include "platform/signals.h"

namespace konvert {

namespace {

// The buffer asked for a pipe read from (a user's limit is 1 MiB by default).
constexpr int pipe_buffer_bytes = 1 << 20;

bool stop_requested(void*) {
    return stop_signal() != 0;
}

// Opens the input by its name: standard input, a stream (a pipe or a
// device), or a file, whose size is kept; 0 or the error number.
int open_by_name(const std::string& name, opened_input& input) {
    if (name == standard_input_name) {
        input.file.fd        = 0;
        input.standard_input = true;
        return 0;
    }
    if (is_stream_file(name))
        return os_open_stream(name, input.file);
    if (const int error = os_open_read(name, input.file); error != 0)
        return error;
    std::int64_t size     = 0;
    std::int64_t position = 0;
    if (os_regular_extent(input.file, size, position) == 0)
        input.size = size;
    return 0;
}

// The first bytes of the input as they arrive, until there are enough or it
// ends (a pipe not yet written to is waited for, a stop noticed); 0 or the
// error number.
int read_head(opened_input& input) {
    input.head.resize(input_head_size);
    std::size_t count = 0;
    while (count < input.head.size()) {
        std::size_t got = 0;
        const int error = read_arriving(input.file, input.regular, input.head.data() + count,
                                        input.head.size() - count, got, &stop_requested, nullptr);
        if (error != 0)
            return error;
        if (got == 0)
            break;
        count += got;
    }
    input.head.resize(count);
    return 0;
}

}  // namespace

int open_input(const std::string& name, opened_input& input) {
    input = opened_input{};
    if (const int error = open_by_name(name, input); error != 0)
        return error;
    {
        std::int64_t size     = 0;
        std::int64_t position = 0;
        input.regular         = os_regular_extent(input.file, size, position) == 0;
    }
    // A pipe is read in pieces as large as its buffer: a wider one takes
    // fewer reads and wake-ups.
    if (!input.regular)
        os_widen_pipe(input.file, pipe_buffer_bytes);
    if (const int error = read_head(input); error != 0) {
        close_input(input);
        return error;
    }
    input.kind =
        kind_of_input(reinterpret_cast<const std::uint8_t*>(input.head.data()), input.head.size());
    return 0;
}

void close_input(opened_input& input) {
    if (!input.standard_input && input.file.is_open())
        os_close(input.file);
    input.file = os_file{};
}

int read_arriving(os_file& file, bool regular, void* data, std::size_t size, std::size_t& count,
                  bool (*stop)(void* context), void* context) {
    count = 0;
    if (regular)
        return os_read(file, data, size, count);
    // A wait in steps, so that a stop is noticed while nothing arrives.
    constexpr int step_ms = 100;
    for (;;) {
        if (stop != nullptr && stop(context))
            return EINTR;
        const int waited = os_wait_readable(file, step_ms);
        if (waited == 0)
            break;
        if (waited != ETIMEDOUT && waited != EINTR)
            return waited;
    }
    return os_read_some(file, data, size, count);
}

int plain_stream::read(void* data, std::size_t size, std::size_t& count) {
    count = 0;
    if (head_used_ < input_.head.size()) {
        const std::size_t left = input_.head.size() - head_used_;
        count                  = left < size ? left : size;
        std::memcpy(data, input_.head.data() + head_used_, count);
        head_used_ += count;
        bytes_in_ += static_cast<std::int64_t>(count);
        return 0;
    }
    const int error = read_arriving(input_.file, input_.regular, data, size, count, &stop_requested, nullptr);
    bytes_in_ += static_cast<std::int64_t>(count);
    return error;
}

}  // namespace konvert
