// The log of omitted games: one line per game, ended by CR LF, created with
// the first omitted game (replacing a file of that name) and written through
// a buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/fixed_text.h"
#include "platform/os_file.h"

namespace konvert {

// The game's number right-aligned in columns 1 to 6 (a longer number is
// written whole and shifts the rest), four blanks, then the players, CR LF.
using log_line = fixed_text<80>;
log_line format_log_line(std::int64_t game_number, std::string_view players);

class omitted_log {
  public:
    explicit omitted_log(std::string name) : name_(std::move(name)) {}
    ~omitted_log();
    omitted_log(const omitted_log&)            = delete;
    omitted_log& operator=(const omitted_log&) = delete;

    // Appends the line of one omitted game; the first creates the file.
    void add(std::int64_t game_number, std::string_view players);
    // Writes what the buffer holds and closes the file, if it was created.
    void close();

    const std::string& name() const { return name_; }
    bool created() const { return created_; }
    // The first failure of creating or writing the log; kept for the run.
    bool failed() const { return error_ != 0; }
    int error() const { return error_; }

  private:
    void write_out();
    void fail(int error);

    std::string name_;
    os_file file_;
    bool created_     = false;
    int error_        = 0;
    std::size_t used_ = 0;
    std::array<char, 4096> buffer_;
};

}  // namespace konvert
