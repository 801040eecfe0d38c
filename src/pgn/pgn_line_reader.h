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

// What a reading leaves open: whether the input has ended, and the brace
// comment and variation still open with the numbers of the games in which
// they opened. The end of the input reports it; a run that reads the input
// in parts hands it from the part that ends the input to the whole.
struct open_text {
    bool ended                   = false;
    bool in_brace_comment        = false;
    std::int64_t variation_depth = 0;  // never below 0: a stray ")" is dropped
    int comment_game             = 0;
    int variation_game           = 0;
};

// The sequential reading: its state persists from line to line and from game
// to game, and only the calls below change it. The line buffer is allocated
// once, here.
class pgn_line_reader {
  public:
    explicit pgn_line_reader(std::size_t line_capacity = max_line_length);

    // Back to the state before the first line of a file, keeping the buffer.
    void restart();

    // Reading lines
    // The next line that holds any text. False when the input has ended
    // without one; the end stays reported. A last line without a line break
    // is delivered like any other; the call after it reports the end. The
    // line is a view into the buffer, valid until the next line is read.
    [[nodiscard]] bool read_line(buffered_file& pgn, std::string_view& line);
    // read_line, then the blanks at both ends removed.
    [[nodiscard]] bool read_trimmed_line(buffered_file& pgn, std::string_view& line);

    // The line last delivered: whether characters past the capacity were
    // dropped from it, and whether comment recognition was on for it.
    bool line_cut() const { return line_cut_; }
    bool comments_active() const { return comments_active_; }
    // Where it starts in the file, and whether it started outside any brace
    // comment and variation.
    std::int64_t line_offset() const { return line_offset_; }
    bool line_plain() const { return line_plain_; }
    // Its number, from 1 for the reader's first line: the line ends before it
    // counted, a carriage return and a line feed in either order being one.
    std::int64_t line_number() const { return line_number_; }

    // True when `text` lies in the line buffer (as every line the reader
    // delivers does), where the room behind the capacity may be read.
    bool holds(std::string_view text) const {
        const auto start = reinterpret_cast<std::uintptr_t>(buffer_.get());
        const auto first = reinterpret_cast<std::uintptr_t>(text.data());
        return first >= start && first - start <= capacity_
               && text.size() <= capacity_ - (first - start);
    }

    // Games
    // From a game's first tag line until its move text ends, each line is
    // classified by its first non-blank character: "[" makes it a tag line,
    // read with comment recognition off; every other line is read with
    // recognition on. Between games recognition is off. A line that starts
    // inside a brace comment or a variation is always read with it on, so
    // that the closing character is seen.
    //
    // A game's text begins: it is counted, for the report of what is left open.
    void start_game();
    // The line last read is the game's first tag line: the lines from here on
    // are the game's, and the game starts where that line starts.
    void enter_game();
    // The game's move text has ended: the lines from here on lie between games.
    void leave_game() { in_game_ = false; }
    bool in_game() const { return in_game_; }
    // Where the first tag line of the game being read starts (-1 while it has
    // none), and whether it started outside any brace comment and variation.
    // Two readers that start a line at the same place, both outside comments
    // and variations and between games or at a line that starts with "[",
    // read the same lines from there on.
    std::int64_t game_start() const { return game_start_; }
    bool game_start_plain() const { return game_start_plain_; }
    // The number of that line (as line_number counts).
    std::int64_t game_start_line() const { return game_start_line_; }

    // Lines carried to the next game
    // The rest of a move-text line holding "[" (usually the next game's first
    // tag line): the next tag section looks at it before reading a fresh
    // line. It must lie in the line buffer or outlive that look.
    void carry_line(std::string_view rest) {
        carried_line_     = rest;
        has_carried_line_ = true;
    }
    // Takes the carried line, if there is one.
    [[nodiscard]] bool take_carried_line(std::string_view& line) {
        if (!has_carried_line_)
            return false;
        line              = carried_line_;
        has_carried_line_ = false;
        carried_line_     = {};
        return true;
    }

    // What is left open
    open_text left_open() const {
        return {ended_, in_brace_comment_, variation_depth_, comment_game_, variation_game_};
    }
    // Goes on from what another reading left open (its game numbers already
    // counted as this reading's).
    void take_over(const open_text& open);
    bool ended() const { return ended_; }
    std::size_t capacity() const { return capacity_; }

  private:
    // A line end behind a line's text: always one more.
    void end_line(std::uint8_t c) {
        ++line_ends_;
        open_end_ = c;
    }
    // A line end behind another: the second half of a pair, or one more.
    void take_line_end(std::uint8_t c) {
        const bool pair = open_end_ != 0 && c != open_end_;
        line_ends_ += pair ? 0 : 1;
        open_end_ = pair ? 0 : c;
    }
    bool skip_line_ends(buffered_file& pgn);
    bool begin_line(buffered_file& pgn, bool& classify);
    bool read_one_line(buffered_file& pgn);
    bool read_plain_line(buffered_file& pgn);
    bool read_any_line(buffered_file& pgn, std::string_view& line);
    std::size_t copy_plain_run(const std::uint8_t* bytes, std::size_t n);
    void append_text(const std::uint8_t* bytes, std::size_t n);
    void take_special(std::uint8_t c);
    bool is_plain() const {
        return !in_brace_comment_ && variation_depth_ == 0 && !in_line_comment_;
    }

    bool in_game_                 = false;
    bool comments_active_         = false;  // recognition for the line being read
    bool in_brace_comment_        = false;
    bool in_line_comment_         = false;  // the rest of the line follows a ";"
    std::int64_t variation_depth_ = 0;

    int game_number_    = 0;  // the game being read (1 for the first)
    int comment_game_   = 0;  // the game in which the open brace comment opened
    int variation_game_ = 0;  // the game in which the outermost open variation opened

    bool ended_ = false;  // no further line: the end of the input

    std::int64_t line_offset_ = -1;
    bool line_plain_          = true;
    std::int64_t game_start_  = -1;
    bool game_start_plain_    = true;

    // The lines counted: the line ends taken so far, the last one taken while
    // its partner may still follow (0 when none may), the numbers of the line
    // last delivered and of the game's first tag line.
    std::int64_t line_ends_       = 0;
    std::uint8_t open_end_        = 0;
    std::int64_t line_number_     = 0;
    std::int64_t game_start_line_ = 0;

    // The line last delivered, and whether bytes past the capacity were dropped.
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t length_   = 0;
    bool line_cut_        = false;

    std::string_view carried_line_;
    bool has_carried_line_ = false;
};

}  // namespace konvert
