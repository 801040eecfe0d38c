// The PGN line reader: the file one logical line at a time, split at carriage
// returns and line feeds, with brace comments, ";" comments and variations
// removed where comment recognition is on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "files/buffered_file.h"

namespace konvert {

// A line is held whole up to this many characters; the rest of a longer line
// is read and dropped, and the line is marked as cut.
inline constexpr std::size_t max_line_length = std::size_t{1} << 20;

// The line buffer has this many bytes of room behind its capacity, so that a
// word of the line can be copied with a copy of fixed length, and a line can
// be looked at in steps of 64 characters.
inline constexpr std::size_t line_padding = 64;

// The state of the sequential reading: it persists from line to line and from
// game to game. The line buffer is allocated once, here.
struct pgn_line_state {
    explicit pgn_line_state(std::size_t line_capacity = max_line_length);

    // Back to the state before the first line of a file, keeping the buffer.
    void restart();

    // From a game's first tag line until its move text ends, each line is
    // classified by its first non-blank character: "[" makes it a tag line,
    // read with comment recognition off; every other line is read with
    // recognition on. Between games recognition is off. A line that starts
    // inside a brace comment or a variation is always read with it on, so
    // that the closing character is seen.
    bool in_game                 = false;
    bool comments_active         = false;  // recognition for the line being read
    bool in_brace_comment        = false;
    bool in_line_comment         = false;  // the rest of the line follows a ";"
    std::int64_t variation_depth = 0;      // never below 0: a stray ")" is dropped

    // Game numbers, for the report of a comment or variation never closed.
    int game_number    = 0;  // the game being read (1 for the first)
    int comment_game   = 0;  // the game in which the open brace comment opened
    int variation_game = 0;  // the game in which the outermost open variation opened

    bool ended = false;  // no further line: the end of the input

    // Where the line last read starts in the file, and whether it started
    // outside any brace comment and variation; where the first tag line of
    // the game being read starts (-1 while it has none) and the same for it.
    // Two readers that start a line at the same place, both outside comments
    // and variations and between games or at a line that starts with "[",
    // read the same lines from there on.
    std::int64_t line_offset = -1;
    bool line_plain          = true;
    std::int64_t game_start  = -1;
    bool game_start_plain    = true;

    // The line last delivered, and whether bytes past the capacity were dropped.
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
    std::size_t length   = 0;
    bool line_cut        = false;

    // Views into `buffer`, valid until the next line is read. The pending
    // line is the trimmed line that ended a tag section, where the move text
    // starts; the carried line is the rest of a move-text line holding "["
    // (usually the next game's first tag line), which the next tag section
    // looks at before reading a fresh line.
    std::string_view pending_line;
    std::string_view carried_line;
    bool has_carried_line = false;

    // Room for three rows of bits over a line of the buffer's capacity, one
    // bit per character and 64 per entry, with two entries to spare (each row
    // `mark_row` entries long): the move text marks where its words start and
    // end there. Allocated once, with the buffer.
    std::unique_ptr<std::uint64_t[]> marks;
    std::size_t mark_row = 0;
};

// True when `text` lies in the line buffer (as every line the reader
// delivers does), where the room behind the capacity may be read.
inline bool in_line_buffer(const pgn_line_state& state, std::string_view text) {
    const auto start = reinterpret_cast<std::uintptr_t>(state.buffer.get());
    const auto first = reinterpret_cast<std::uintptr_t>(text.data());
    return first >= start && first - start <= state.capacity
           && text.size() <= state.capacity - (first - start);
}

// Reads the next line that holds any text. False when the input has ended
// without one; `ended` is then set and stays set. A last line without a line
// break is delivered like any other; the call after it reports the end.
[[nodiscard]] bool read_pgn_line(buffered_file& pgn, pgn_line_state& state, std::string_view& line);

// read_pgn_line, then the blanks at both ends removed.
[[nodiscard]] bool read_trimmed_line(buffered_file& pgn, pgn_line_state& state,
                                     std::string_view& line);

}  // namespace konvert
