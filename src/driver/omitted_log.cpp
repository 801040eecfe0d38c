// Writing the log of omitted games.
#include "driver/omitted_log.h"

#include <charconv>

namespace konvert {

// Builds fixed-width log lines and gathers them in a 4096-byte buffer, which is written out when
// the next line would not fit and again at close. The file is created by the first add. The first
// error sticks: after it, full buffers are emptied without being written.
log_line format_log_line(std::int64_t game_number, std::string_view players) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, game_number).ptr;
    const auto n   = static_cast<std::size_t>(end - digits);
    log_line line;
    for (std::size_t i = n; i < 6; ++i)
        line.push_back(' ');
    line.append(std::string_view(digits, n));
    line.append("    ");
    line.append(players);
    line.append("\r\n");
    return line;
}

omitted_log::~omitted_log() {
    close();
}

void omitted_log::fail(int error) {
    if (error_ == 0)
        error_ = error;
}

void omitted_log::add(std::int64_t game_number, std::string_view players) {
    if (!created_) {
        created_ = true;
        fail(os_create(name_, file_));
    }
    const log_line line = format_log_line(game_number, players);
    if (used_ + line.size() > buffer_.size())
        write_out();
    for (std::size_t i = 0; i < line.size(); ++i)
        buffer_[used_ + i] = line[i];
    used_ += line.size();
}

void omitted_log::write_out() {
    if (error_ == 0 && used_ != 0) {
        std::size_t written = 0;
        fail(os_write(file_, buffer_.data(), used_, written));
    }
    // Reset even when nothing was written, so that after a failure the buffer still empties and
    // add has room for its next line.
    used_ = 0;
}

void omitted_log::close() {
    if (!file_.is_open())
        return;
    write_out();
    fail(os_close(file_));
}

}  // namespace konvert
