// Opening an input by name ("-" is standard input) and looking at its first
// bytes, which tell how it is read: a plain regular file by the reader itself,
// anything else through a byte_source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/byte_source.h"
#include "files/input_kind.h"
#include "platform/os_file.h"

namespace konvert {

// The name that stands for standard input.
inline constexpr std::string_view standard_input_name = "-";

struct opened_input {
    os_file file;      // open, just behind `head`
    std::string head;  // the first bytes, already read
    input_kind kind = input_kind::plain;
    bool standard_input = false;
    std::int64_t size   = -1;  // the length of a regular file; -1 when unknown
    bool regular        = false;  // a regular file (also as standard input)
};

// Reads up to `size` bytes of a pipe or terminal as they arrive, waking now
// and then to ask `stop(context)` whether to give up: then EINTR. A regular
// file is read as os_read does.
int read_arriving(os_file& file, bool regular, void* data, std::size_t size, std::size_t& count,
                  bool (*stop)(void* context), void* context);

// Opens `name` (a regular file, a pipe or a character device, or standard
// input for "-") and reads its first bytes: 0, or the error number (EINTR
// when a stop signal came while a stream had not delivered them yet).
[[nodiscard]] int open_input(const std::string& name, opened_input& input);
// Closes the file of `input`, unless it is standard input.
void close_input(opened_input& input);

// A plain text read from an open file behind bytes already read from it.
class plain_stream final : public byte_source {
  public:
    explicit plain_stream(opened_input& input) : input_(input) {}
    int read(void* data, std::size_t size, std::size_t& count) override;
    std::int64_t bytes_in() const { return bytes_in_; }

  private:
    opened_input& input_;
    std::size_t head_used_ = 0;
    std::int64_t bytes_in_ = 0;
};

}  // namespace konvert
