// Places where a game of a PGN file most likely starts, found without reading
// the text before them: the parallel run reads the parts of a file between
// such places at the same time, each part from a fresh reader, and checks
// afterwards that the reading of the part before really arrived there between
// two games.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/file_window.h"

namespace konvert {

inline constexpr std::int64_t no_game_boundary = INT64_MAX;

// How far back the line before a candidate is looked for.
inline constexpr int boundary_look_back = 4096;

// The start of the first line at or after `from` and before `limit` that
// looks like the first tag line of a game behind the move text of another:
// its first character is "[", a double quote follows later in the line and the
// first "]" follows that quote, and the last line before it that holds more
// than blanks (within boundary_look_back bytes) does not start with "[".
// Whether a line qualifies depends only on the text around it, never on
// `from`. A line that starts before `limit` is looked at to its end.
// no_game_boundary when there is none (or a read fails). Positions are those
// of `window`, which this reads through and nothing else: the reading of the
// text elsewhere, and its records of transfers, stay as they are.
std::int64_t find_game_boundary(file_window& window, std::int64_t from, std::int64_t limit);

// The last line holding more than blanks that a search has seen whole, so
// that a candidate behind it needs no look back into the text.
struct line_behind {
    bool known           = false;  // false until the search has seen one whole
    bool starts_with_tag = false;  // its first character after blanks is "["
    std::int64_t start   = 0;      // where it starts
};

// The same rule for a text read once from its start, in pieces: every line
// start that find_game_boundary could answer is reported, in order, as soon
// as the bytes that decide it have been seen.
class boundary_scanner {
  public:
    // Looks at the next `n` bytes of the text; calls found(context, place)
    // for each likely game start among them.
    void scan(const std::uint8_t* bytes, std::size_t n, void (*found)(void*, std::int64_t),
              void* context);
    // The earliest place a likely game start not yet reported can have.
    std::int64_t earliest_pending() const {
        return mode_ == mode::tag_line || mode_ == mode::after_quote ? line_start_ : at_;
    }

  private:
    enum class mode : std::uint8_t {
        line_start,      // at the first character of a line
        leading_blanks,  // behind the blanks that start a line
        to_line_end,     // in a line that cannot be a candidate
        tag_line,        // in a line that starts with "[", before its first quote
        after_quote,     // behind that quote, before the first "]"
    };
    void end_line();
    bool follows_other_text(std::int64_t line_start) const;

    std::int64_t at_         = 0;  // the place of the next byte
    mode mode_               = mode::line_start;
    std::int64_t line_start_ = 0;      // the current line's
    bool line_text_          = false;  // it holds more than blanks
    bool line_tag_           = false;  // its first character after blanks is "["
    // The last line before the current one that holds more than blanks.
    line_behind behind_;
};

}  // namespace konvert
