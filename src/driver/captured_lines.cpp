// Keeping and replaying the console lines of a game.
#include "driver/captured_lines.h"

#include <cstdint>
#include <cstring>

namespace konvert {

namespace {

// Room for the lines of any ordinary game: it has at most a few, each
// shorter than 80 characters.
constexpr std::size_t reserved_line_bytes = 512;

}  // namespace

captured_lines::captured_lines() {
    text_.reserve(reserved_line_bytes);
}

void captured_lines::write_line(std::string_view text) {
    const auto length = static_cast<std::uint32_t>(text.size());
    char head[sizeof length];
    std::memcpy(head, &length, sizeof length);
    text_.append(head, sizeof head);
    text_.append(text);
}

void captured_lines::replay(line_sink& sink) const {
    replay_lines(text_, sink);
}

void replay_lines(std::string_view captured, line_sink& sink) {
    std::size_t at = 0;
    while (at < captured.size()) {
        std::uint32_t length = 0;
        std::memcpy(&length, captured.data() + at, sizeof length);
        at += sizeof length;
        sink.write_line(captured.substr(at, length));
        at += length;
    }
}

}  // namespace konvert
