// Finding the likely start of a game in the middle of a PGN file.
#include "pgn/game_boundary.h"

#include <array>
#include <cstddef>

#include "files/buffer_scan.h"
#include "platform/os_file.h"

namespace konvert {

namespace {

constexpr std::uint8_t carriage_return = 13;
constexpr std::uint8_t line_feed       = 10;

bool is_line_end(std::uint8_t c) {
    return c == carriage_return || c == line_feed;
}

// True when the last line before `line_start` that holds more than blanks
// lies within the look-back and does not start with "[" (after its blanks),
// or when only blanks lie between the start of the text and `line_start`.
// Reads the file directly, so the scanning reader keeps its place.
bool follows_other_text(const buffered_file& source, std::int64_t base, std::int64_t line_start) {
    std::array<std::uint8_t, boundary_look_back> window;
    const std::int64_t length =
        line_start < boundary_look_back ? line_start : std::int64_t{boundary_look_back};
    const std::int64_t first = line_start - length;
    std::size_t got          = 0;
    if (os_read_at(source.file, window.data(), static_cast<std::size_t>(length), base + first, got)
            != 0
        || got != static_cast<std::size_t>(length))
        return false;
    auto i = static_cast<std::ptrdiff_t>(length) - 1;
    while (i >= 0
           && (is_line_end(window[static_cast<std::size_t>(i)])
               || window[static_cast<std::size_t>(i)] == ' '))
        --i;
    if (i < 0)
        return first == 0;  // nothing but blanks since the start of the text
    while (i >= 0 && !is_line_end(window[static_cast<std::size_t>(i)]))
        --i;
    if (i < 0 && first != 0)
        return false;  // that line starts before the look-back
    std::size_t j = static_cast<std::size_t>(i + 1);
    while (window[j] == ' ')
        ++j;
    return window[j] != '[';
}

// Where the scan is within the current line.
enum class scan_mode {
    to_line_end,     // in a line that cannot be a candidate
    line_start,      // at the first character of a line
    leading_blanks,  // behind the blanks that start a line
    tag_line,        // in a line that starts with "[", before its first double quote
    after_quote,     // behind that quote, before the first "]"
};

// The last line holding more than blanks that the scan has seen whole, so
// that a candidate behind it needs no look back into the file.
struct line_behind {
    bool known           = false;  // false until the scan has seen one whole
    bool starts_with_tag = false;  // its first character after blanks is "["
    std::int64_t start   = 0;      // where it starts
};

// The answer of follows_other_text from the line the scan has seen: false
// when the line end before it lies outside the look-back, as there.
bool follows_seen_text(const line_behind& behind, std::int64_t line_start) {
    const std::int64_t first =
        line_start < boundary_look_back ? 0 : line_start - boundary_look_back;
    if (first != 0 && behind.start - 1 < first)
        return false;
    return !behind.starts_with_tag;
}

}  // namespace

std::int64_t find_game_boundary(buffered_file& scan, const buffered_file& source, std::int64_t base,
                                std::int64_t from, std::int64_t limit) {
    // The scan must not leave its reads in this thread's failure record.
    const io_failure_record saved_failure = io_failure;
    const bool saved_error                = io_error;
    const std::int16_t saved_result       = io_result;

    std::int64_t found = no_game_boundary;
    // A line starts at `from` when the byte before it ends a line: the scan
    // starts on that byte.
    scan_mode mode = scan_mode::line_start;
    if (from > 0) {
        open_shared_reader(scan, source, base, from - 1);
        mode = scan_mode::to_line_end;
    } else {
        open_shared_reader(scan, source, base, 0);
    }
    std::int64_t candidate = 0;
    line_behind behind;
    // The line being scanned: where it starts, whether it holds more than
    // blanks, and whether its first character after them is "[".
    std::int64_t line_begin = 0;
    bool line_text          = false;
    bool line_tag           = false;
    // Ends the current line: it becomes the line behind if it holds text.
    const auto end_line = [&] {
        if (line_text) {
            behind.known           = true;
            behind.starts_with_tag = line_tag;
            behind.start           = line_begin;
        }
    };
    // The scan starts in a line it has not seen from its start, so that line
    // does not count as seen (its kind is not known).
    bool seen_whole = from == 0;
    while (found == no_game_boundary && fill_buffer(scan)) {
        const std::uint8_t* bytes = unread_bytes(scan);
        const std::size_t n       = unread_count(scan);
        const std::int64_t at     = scan.last_pos + 1;  // the file position of bytes[0]
        std::size_t i             = 0;
        while (i < n) {
            if (mode == scan_mode::line_start) {
                if (at + static_cast<std::int64_t>(i) >= limit)
                    break;
                const std::uint8_t c = bytes[i];
                line_begin           = at + static_cast<std::int64_t>(i);
                line_text            = false;
                line_tag             = false;
                seen_whole           = true;
                if (is_line_end(c)) {
                    ++i;
                } else if (c == '[') {
                    candidate = line_begin;
                    line_tag  = true;
                    line_text = true;
                    mode      = scan_mode::tag_line;
                    ++i;
                } else if (c == ' ') {
                    mode = scan_mode::leading_blanks;
                    ++i;
                } else {
                    line_text = true;
                    mode      = scan_mode::to_line_end;
                }
            } else if (mode == scan_mode::leading_blanks) {
                if (at + static_cast<std::int64_t>(i) >= limit)
                    break;  // as in a line that cannot be a candidate
                const std::uint8_t c = bytes[i];
                if (c == ' ') {
                    ++i;
                } else if (is_line_end(c)) {
                    mode = scan_mode::line_start;  // a line of blanks: not text
                    ++i;
                } else {
                    line_tag  = c == '[';
                    line_text = true;
                    mode      = scan_mode::to_line_end;
                }
            } else if (mode == scan_mode::to_line_end) {
                // Only up to the limit: no line that starts beyond it counts.
                const std::int64_t left = limit - (at + static_cast<std::int64_t>(i));
                if (left <= 0)
                    break;
                const std::size_t span = left < static_cast<std::int64_t>(n - i)
                                             ? static_cast<std::size_t>(left)
                                             : n - i;
                const std::size_t end  = find_any<carriage_return, line_feed>(bytes + i, span);
                i += end;
                if (end < span) {
                    if (seen_whole)
                        end_line();
                    ++i;
                    mode = scan_mode::line_start;
                } else if (span < n - i + end) {
                    break;  // the limit is reached inside this line
                }
            } else {
                i += mode == scan_mode::tag_line
                         ? find_any<carriage_return, line_feed, '"', ']'>(bytes + i, n - i)
                         : find_any<carriage_return, line_feed, ']'>(bytes + i, n - i);
                if (i == n)
                    break;
                const std::uint8_t c = bytes[i++];
                if (is_line_end(c)) {
                    end_line();
                    mode = scan_mode::line_start;
                } else if (c == '"') {
                    mode = scan_mode::after_quote;
                } else if (mode == scan_mode::tag_line) {
                    mode = scan_mode::to_line_end;  // a "]" before any quote
                } else {
                    const bool follows = behind.known ? follows_seen_text(behind, candidate)
                                                      : follows_other_text(source, base, candidate);
                    if (follows) {
                        found = candidate;
                        break;
                    }
                    mode = scan_mode::to_line_end;
                }
            }
        }
        // Stopped at the limit before the end of the bytes at hand.
        if (found == no_game_boundary && i < n
            && (mode == scan_mode::line_start || mode == scan_mode::to_line_end
                || mode == scan_mode::leading_blanks))
            break;
        consume_bytes(scan, i);
    }
    close_reader(scan);

    io_failure = saved_failure;
    io_error   = saved_error;
    io_result  = saved_result;
    return found;
}

void boundary_scanner::end_line() {
    if (line_text_) {
        behind_known_ = true;
        behind_tag_   = line_tag_;
        behind_start_ = line_start_;
    }
    mode_ = mode::line_start;
}

bool boundary_scanner::follows_other_text(std::int64_t line_start) const {
    const std::int64_t first =
        line_start < boundary_look_back ? 0 : line_start - boundary_look_back;
    if (!behind_known_)
        return first == 0;  // nothing but blanks since the start of the text
    if (first != 0 && behind_start_ - 1 < first)
        return false;  // that line starts before the look-back
    return !behind_tag_;
}

void boundary_scanner::scan(const std::uint8_t* bytes, std::size_t n,
                            void (*found)(void*, std::int64_t), void* context) {
    std::size_t i = 0;
    while (i < n) {
        switch (mode_) {
            case mode::line_start: {
                const std::uint8_t c = bytes[i];
                line_start_          = at_ + static_cast<std::int64_t>(i);
                line_text_           = false;
                line_tag_            = false;
                ++i;
                if (is_line_end(c)) {
                    break;
                } else if (c == '[') {
                    line_text_ = true;
                    line_tag_  = true;
                    mode_      = mode::tag_line;
                } else if (c == ' ') {
                    mode_ = mode::leading_blanks;
                } else {
                    line_text_ = true;
                    mode_      = mode::to_line_end;
                }
                break;
            }
            case mode::leading_blanks: {
                const std::uint8_t c = bytes[i++];
                if (is_line_end(c)) {
                    end_line();
                } else if (c != ' ') {
                    line_text_ = true;
                    line_tag_  = c == '[';
                    mode_      = mode::to_line_end;
                }
                break;
            }
            case mode::to_line_end: {
                i += find_any<carriage_return, line_feed>(bytes + i, n - i);
                if (i < n) {
                    ++i;
                    end_line();
                }
                break;
            }
            case mode::tag_line:
            case mode::after_quote: {
                i += mode_ == mode::tag_line
                         ? find_any<carriage_return, line_feed, '"', ']'>(bytes + i, n - i)
                         : find_any<carriage_return, line_feed, ']'>(bytes + i, n - i);
                if (i == n)
                    break;
                const std::uint8_t c = bytes[i++];
                if (is_line_end(c)) {
                    end_line();
                } else if (c == '"') {
                    mode_ = mode::after_quote;
                } else if (mode_ == mode::tag_line) {
                    mode_ = mode::to_line_end;  // a "]" before any quote
                } else {
                    if (follows_other_text(line_start_))
                        found(context, line_start_);
                    mode_ = mode::to_line_end;
                }
                break;
            }
        }
    }
    at_ += static_cast<std::int64_t>(n);
}

}  // namespace konvert
