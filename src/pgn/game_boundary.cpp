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

}  // namespace

std::int64_t find_game_boundary(file_window& window, std::int64_t from, std::int64_t limit) {
    // A line starts at `from` when the byte before it ends a line: the walk
    // starts on that byte.
    text_walk walk{window, from > 0 ? from - 1 : 0};
    if (from > 0 && pass_next<line_ends>(walk, limit) < 0)
        return no_game_boundary;
    for (;;) {
        // At the start of a line: only a line that starts before the limit
        // counts.
        const int first = pass_line_ends(walk, limit);
        if (first < 0)
            return no_game_boundary;
        if (first == '[') {
            const std::int64_t candidate = walk.at;
            walk.advance(1);
            switch (pass_tag_shape(walk)) {
                case tag_shape::ended:
                    return no_game_boundary;
                case tag_shape::line_end:
                    continue;
                case tag_shape::tag_close:
                    if (follows_other_text(window, candidate))
                        return candidate;
                    break;
                case tag_shape::no_tag:
                    break;
            }
        }
        if (pass_next<line_ends>(walk, limit) < 0)
            return no_game_boundary;
    }
}

}  // namespace konvert
