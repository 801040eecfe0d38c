// Finding the likely start of a game in the middle of a PGN file.
#include "pgn/game_boundary.h"

#include <array>
#include <cstddef>
#include <span>

#include "base/byte_scan.h"

namespace konvert {

namespace {

constexpr std::uint8_t carriage_return = 13;
constexpr std::uint8_t line_feed       = 10;

// Where the scan of a line stops: at its end; in a tag line before its first
// double quote also at that quote or a "]"; behind the quote at a "]".
using line_ends   = byte_set<'\r', '\n'>;
using tag_stops   = byte_set<'\r', '\n', '"', ']'>;
using value_stops = byte_set<'\r', '\n', ']'>;

bool is_line_end(std::uint8_t c) {
    return c == carriage_return || c == line_feed;
}

// True when the last line before `line_start` that holds more than blanks
// lies within the look-back and does not start with "[" (after its blanks),
// or when only blanks lie between the start of the text and `line_start`.
bool follows_other_text(const file_window& window, std::int64_t line_start) {
    std::array<std::uint8_t, boundary_look_back> before;
    const std::int64_t length =
        line_start < boundary_look_back ? line_start : std::int64_t{boundary_look_back};
    const std::int64_t first = line_start - length;
    if (!window.read_exact(first, before.data(), static_cast<std::size_t>(length)))
        return false;
    auto i = static_cast<std::ptrdiff_t>(length) - 1;
    while (i >= 0
           && (is_line_end(before[static_cast<std::size_t>(i)])
               || before[static_cast<std::size_t>(i)] == ' '))
        --i;
    if (i < 0)
        return first == 0;  // nothing but blanks since the start of the text
    while (i >= 0 && !is_line_end(before[static_cast<std::size_t>(i)]))
        --i;
    if (i < 0 && first != 0)
        return false;  // that line starts before the look-back
    std::size_t j = static_cast<std::size_t>(i + 1);
    while (before[j] == ' ')
        ++j;
    return before[j] != '[';
}

// The walk through the text: the position of the next byte, and the bytes
// from there to the end of the block that holds them.
struct text_walk {
    file_window& window;
    std::int64_t at;
    std::span<const std::uint8_t> bytes{};

    // False at the end of the text (or a failed read).
    bool fill() {
        if (bytes.empty())
            bytes = window.bytes_from(at);
        return !bytes.empty();
    }
    void advance(std::size_t n) {
        at += static_cast<std::int64_t>(n);
        bytes = bytes.subspan(n);
    }
};

// Moves past the next byte of `Stops` that lies before `end` and returns it;
// -1, the walk at `end` or the end of the text, when there is none.
template <class Stops>
int pass_next(text_walk& walk, std::int64_t end) {
    while (walk.at < end && walk.fill()) {
        const auto left = static_cast<std::uint64_t>(end - walk.at);
        const std::size_t span =
            left < walk.bytes.size() ? static_cast<std::size_t>(left) : walk.bytes.size();
        const std::size_t stop = find_any<Stops>(walk.bytes.data(), span);
        if (stop < span) {
            const std::uint8_t c = walk.bytes[stop];
            walk.advance(stop + 1);
            return c;
        }
        walk.advance(span);
    }
    return -1;
}

// What the rest of a line that starts with "[" is, looked at to the line's
// end or to the first "]" behind a double quote.
enum class tag_shape {
    ended,      // the text ended first
    line_end,   // no "]" behind a quote: the walk is past the line's end
    no_tag,     // a "]" before any quote: the walk is inside the line
    tag_close,  // a quote and then a "]": the walk is behind that "]"
};

tag_shape pass_tag_shape(text_walk& walk) {
    int c = pass_next<tag_stops>(walk, no_game_boundary);
    if (c == '"')
        c = pass_next<value_stops>(walk, no_game_boundary);
    else if (c == ']')
        return tag_shape::no_tag;
    return c < 0 ? tag_shape::ended : c == ']' ? tag_shape::tag_close : tag_shape::line_end;
}

// Moves past the line ends at the walk's place, up to `limit`; the byte
// there, or -1 when the limit or the end of the text comes first.
int pass_line_ends(text_walk& walk, std::int64_t limit) {
    while (walk.at < limit && walk.fill()) {
        const std::uint8_t c = walk.bytes.front();
        if (!is_line_end(c))
            return c;
        walk.advance(1);
    }
    return -1;
}

// Moves past the blanks at the walk's place, up to `limit`; the byte there,
// or -1 when the limit or the end of the text comes first.
int pass_blanks(text_walk& walk, std::int64_t limit) {
    while (walk.at < limit && walk.fill()) {
        const std::uint8_t c = walk.bytes.front();
        if (c != ' ')
            return c;
        walk.advance(1);
    }
    return -1;
}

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

std::int64_t find_game_boundary(file_window& window, std::int64_t from, std::int64_t limit) {
    // A line starts at `from` when the byte before it ends a line: the walk
    // starts on that byte.
    text_walk walk{window, from > 0 ? from - 1 : 0};
    if (from > 0 && pass_next<line_ends>(walk, limit) < 0)
        return no_game_boundary;
    // The last line that held more than blanks, once the walk has seen one
    // whole (the line it starts in is not seen whole).
    line_behind behind;
    for (;;) {
        // At the start of a line: only a line that starts before the limit
        // counts.
        int first = pass_line_ends(walk, limit);
        if (first < 0)
            return no_game_boundary;
        const std::int64_t line_start = walk.at;
        if (first == '[') {
            walk.advance(1);
            switch (pass_tag_shape(walk)) {
                case tag_shape::ended:
                    return no_game_boundary;
                case tag_shape::line_end:
                    behind = {true, true, line_start};
                    continue;
                case tag_shape::tag_close:
                    if (behind.known ? follows_seen_text(behind, line_start)
                                     : follows_other_text(window, line_start))
                        return line_start;
                    break;
                case tag_shape::no_tag:
                    break;
            }
        } else if (first == ' ') {
            first = pass_blanks(walk, limit);
            if (first < 0)
                return no_game_boundary;
            if (is_line_end(static_cast<std::uint8_t>(first)))
                continue;  // a line of blanks holds no text
        }
        if (pass_next<line_ends>(walk, limit) < 0)
            return no_game_boundary;
        behind = {true, first == '[', line_start};
    }
}

void boundary_scanner::end_line() {
    if (line_text_)
        behind_ = {true, line_tag_, line_start_};
    mode_ = mode::line_start;
}

bool boundary_scanner::follows_other_text(std::int64_t line_start) const {
    if (behind_.known)
        return follows_seen_text(behind_, line_start);
    // Nothing but blanks since the start of the text, if that lies within
    // the look-back.
    return line_start <= boundary_look_back;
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
