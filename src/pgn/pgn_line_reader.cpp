// The PGN line reader. Bytes are taken from the reader's buffer in runs: in
// plain text everything up to the next line end or special character is
// copied at once, inside a comment or variation everything up to the next
// byte that can change the state is skipped at once. The result is the same
// as deciding byte by byte.
#include "pgn/pgn_line_reader.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "base/byte_scan.h"
#include "base/text_rules.h"
#include "files/buffer_scan.h"

namespace konvert {

namespace {

constexpr std::uint8_t carriage_return = 13;
constexpr std::uint8_t line_feed       = 10;

// Where a run ends, by state. In plain text: a line end or any of the five
// special characters "(){};" (removed from the text, and with recognition on
// they may change the state). Inside a brace comment: a line end or "}".
// Inside a variation or after a ";": a line end or a byte that opens or
// closes something; every other byte there is dropped.
using plain_stops   = byte_set<'\r', '\n', '(', ')', '{', '}', ';'>;
using brace_stops   = byte_set<'\r', '\n', '}'>;
using dropped_stops = byte_set<'\r', '\n', '(', ')', '{', ';'>;

std::size_t plain_run(const std::uint8_t* bytes, std::size_t n) {
    return find_any<plain_stops>(bytes, n);
}
std::size_t brace_run(const std::uint8_t* bytes, std::size_t n) {
    return find_any<brace_stops>(bytes, n);
}
std::size_t dropped_run(const std::uint8_t* bytes, std::size_t n) {
    return find_any<dropped_stops>(bytes, n);
}

// A UTF-8 byte order mark at the very start of the file is not text: with it
// the first tag line would not begin with "[". Anywhere else these bytes are
// text like any other.
constexpr std::array<std::uint8_t, 3> byte_order_mark = {0xEF, 0xBB, 0xBF};

// Called before the file's first byte is read: takes a byte order mark. The
// bytes of a mark's beginning that turn out to be no mark ("\xEF\xBB" and
// then another byte) are taken too; their number is returned, and they are
// the first text of the first line.
std::size_t skip_byte_order_mark(buffered_file& pgn) {
    std::size_t matched = 0;
    while (matched < byte_order_mark.size() && fill_buffer(pgn)
           && unread_bytes(pgn)[0] == byte_order_mark[matched]) {
        consume_bytes(pgn, 1);
        ++matched;
    }
    return matched == byte_order_mark.size() ? 0 : matched;
}

}  // namespace

// Skips line ends, counting them. False when the input ends before the next
// line starts.
bool pgn_line_reader::skip_line_ends(buffered_file& pgn) {
    for (;;) {
        if (!fill_buffer(pgn))
            return false;
        const std::uint8_t* bytes = unread_bytes(pgn);
        const std::size_t n       = unread_count(pgn);
        std::size_t i             = 0;
        while (i < n && (bytes[i] == carriage_return || bytes[i] == line_feed))
            take_line_end(bytes[i++]);
        consume_bytes(pgn, i);
        if (i < n)
            return true;
    }
}

void pgn_line_reader::append_text(const std::uint8_t* bytes, std::size_t n) {
    const std::size_t room = capacity_ - length_;
    if (n > room) {
        n         = room;
        line_cut_ = true;
    }
    if (n != 0)
        std::memcpy(buffer_.get() + length_, bytes, n);
    length_ += n;
}

// One of the five special characters. With recognition off it is dropped.
// A "{" opens a brace comment also inside a variation, so the parentheses in
// a comment there have no effect; a ")" with no open variation is dropped.
void pgn_line_reader::take_special(std::uint8_t c) {
    if (!comments_active_)
        return;
    if (in_brace_comment_) {
        if (c == '}')
            in_brace_comment_ = false;
        return;
    }
    switch (c) {
        case '{':
            in_brace_comment_ = true;
            comment_game_     = game_number_;
            break;
        case '(':
            if (variation_depth_++ == 0)
                variation_game_ = game_number_;
            break;
        case ')':
            if (variation_depth_ > 0)
                --variation_depth_;
            break;
        case ';':
            in_line_comment_ = true;
            break;
        default:  // a "}" outside a comment
            break;
    }
}

// At the start of a line, with its first byte in the buffer: a line whose
// first character is "%", outside a brace comment, is an escape line for
// other programs and no text; it is skipped up to its line end, and true is
// returned.
bool skip_escape_line(buffered_file& pgn, bool in_brace_comment) {
    if (in_brace_comment || unread_bytes(pgn)[0] != '%')
        return false;
    do {
        const std::size_t n = unread_count(pgn);
        const std::size_t i = find_any<'\r', '\n'>(unread_bytes(pgn), n);
        consume_bytes(pgn, i);
        if (i < n)
            break;
    } while (fill_buffer(pgn));
    return true;
}

// Starts a line: takes a byte order mark at the file's start and the line
// ends before the line, and decides comment recognition for it, or leaves it
// to be decided at the line's first non-blank byte (`classify`). False when
// the input ended before the line started.
bool pgn_line_reader::begin_line(buffered_file& pgn, bool& classify) {
    length_                = 0;
    line_cut_              = false;
    const std::size_t held = pgn.last_pos < 0 ? skip_byte_order_mark(pgn) : 0;
    if (held == 0 && !skip_line_ends(pgn))
        return false;
    // An escape line is read as an empty line: its line end follows.
    if (held == 0 && skip_escape_line(pgn, in_brace_comment_))
        return true;
    line_offset_     = pgn.last_pos + 1 - static_cast<std::int64_t>(held);
    line_number_     = line_ends_ + 1;
    line_plain_      = !in_brace_comment_ && variation_depth_ == 0;
    in_line_comment_ = false;
    classify         = false;
    if (in_brace_comment_ || variation_depth_ > 0)
        comments_active_ = true;
    else if (!in_game_)
        comments_active_ = false;
    else
        classify = true;
    if (held != 0 && is_plain()) {
        // Neither blanks nor "[": with classification they turn recognition on.
        append_text(byte_order_mark.data(), held);
        if (classify) {
            comments_active_ = true;
            classify         = false;
        }
    }
    return true;
}

// Reads one line into the buffer, possibly leaving it empty. False when the
// input ended before the line started.
bool pgn_line_reader::read_one_line(buffered_file& pgn) {
    bool classify = false;  // recognition is decided at the first non-blank byte
    if (!begin_line(pgn, classify))
        return false;
    // The end of the input ends the line; the line is delivered as it stands.
    while (fill_buffer(pgn)) {
        const std::uint8_t* bytes = unread_bytes(pgn);
        const std::size_t n       = unread_count(pgn);
        std::size_t i             = 0;
        while (i < n) {
            std::size_t j = i;
            if (is_plain()) {
                if (classify) {
                    // Leading blanks are text whatever the line turns out to be.
                    while (j < n && bytes[j] == ' ')
                        ++j;
                    append_text(bytes + i, j - i);
                    i = j;
                    if (i == n)
                        break;
                    comments_active_ = bytes[i] != '[';
                    classify         = false;
                }
                j += plain_run(bytes + j, n - j);
                append_text(bytes + i, j - i);
            } else {
                // Only recognition opens a comment or variation, and a line
                // that starts inside one is read with recognition on.
                assert(comments_active_);
                j +=
                    in_brace_comment_ ? brace_run(bytes + j, n - j) : dropped_run(bytes + j, n - j);
            }
            i = j;
            if (i == n)
                break;
            const std::uint8_t c = bytes[i++];
            if (c == carriage_return || c == line_feed) {
                end_line(c);
                consume_bytes(pgn, i);
                return true;
            }
            take_special(c);
        }
        consume_bytes(pgn, n);
    }
    return true;
}

// plain_run for the start of a line, with the bytes up to the run's end
// copied to the line buffer on the way (and up to 15 bytes behind it, in the
// buffer's room behind its capacity): sixteen bytes in one step, as long as
// the file buffer holds them and the line fits. Where it stops short, it
// returns n, and the line is read the general way.
std::size_t pgn_line_reader::copy_plain_run(const std::uint8_t* bytes, std::size_t n) {
    static_assert(line_padding >= 16);
    char* const line = buffer_.get();
    for (std::size_t i = 0; i + 16 <= n && i <= capacity_; i += 16) {
        const auto* const block = reinterpret_cast<const char*>(bytes + i);
        std::memcpy(line + i, block, 16);
        if (const unsigned mask = mask_16<plain_stops>(block); mask != 0)
            return i + static_cast<unsigned>(std::countr_zero(mask));
    }
    return n;
}

// The common line, read without the general loop: it starts in the buffer,
// outside any comment and variation and not at the file's start, holds none
// of the five special characters, fits into the line buffer, and its line end
// is in the buffer too. False, with nothing taken, for any other line.
bool pgn_line_reader::read_plain_line(buffered_file& pgn) {
    if (pgn.last_pos < 0 || pgn.last_pos >= pgn.buffer_end || in_brace_comment_
        || variation_depth_ != 0)
        return false;
    const std::uint8_t* bytes = unread_bytes(pgn);
    const std::size_t n       = unread_count(pgn);
    std::size_t start         = 0;
    while (start < n && (bytes[start] == carriage_return || bytes[start] == line_feed))
        ++start;
    // An escape line ("%" first) is skipped the general way.
    if (start == n || bytes[start] == '%')
        return false;
    const std::size_t end = start + copy_plain_run(bytes + start, n - start);
    if (end == n || (bytes[end] != carriage_return && bytes[end] != line_feed)
        || end - start > capacity_)
        return false;
    for (std::size_t i = 0; i < start; ++i)
        take_line_end(bytes[i]);
    end_line(bytes[end]);
    consume_bytes(pgn, start);
    line_offset_     = pgn.last_pos + 1;
    line_number_     = line_ends_;
    line_plain_      = true;
    in_line_comment_ = false;
    line_cut_        = false;
    if (!in_game_) {
        comments_active_ = false;
    } else {
        // The line end stops the blanks.
        std::size_t first = start;
        while (bytes[first] == ' ')
            ++first;
        comments_active_ = bytes[first] != '[';
    }
    length_ = end - start;
    consume_bytes(pgn, end + 1 - start);
    return true;
}

pgn_line_reader::pgn_line_reader(std::size_t line_capacity)
    // Allocated once for the whole run.
    : buffer_(std::make_unique_for_overwrite<char[]>(line_capacity + line_padding)),
      capacity_(line_capacity) {}

void pgn_line_reader::restart() {
    std::unique_ptr<char[]> kept = std::move(buffer_);
    const std::size_t room       = capacity_;
    *this                        = pgn_line_reader(0);
    buffer_                      = std::move(kept);
    capacity_                    = room;
}

// read_line for a line read_plain_line has just left (it takes nothing when
// it does), and the lines after it until one holds text; out of line, so
// that the common line does not pay for its frame.
[[gnu::noinline]] bool pgn_line_reader::read_any_line(buffered_file& pgn, std::string_view& line) {
    while (!ended_) {
        if (!read_one_line(pgn))
            ended_ = true;
        else if (length_ != 0 || read_plain_line(pgn)) {
            line = {buffer_.get(), length_};
            return true;
        }
    }
    length_   = 0;
    line_cut_ = false;
    line      = {};
    return false;
}

bool pgn_line_reader::read_line(buffered_file& pgn, std::string_view& line) {
    if (!ended_ && read_plain_line(pgn)) {
        line = {buffer_.get(), length_};
        return true;
    }
    return read_any_line(pgn, line);
}

bool pgn_line_reader::read_trimmed_line(buffered_file& pgn, std::string_view& line) {
    const bool found = read_line(pgn, line);
    line             = trim_view(line);
    return found;
}

void pgn_line_reader::start_game() {
    ++game_number_;
    game_start_ = -1;
}

void pgn_line_reader::enter_game() {
    game_start_       = line_offset_;
    game_start_line_  = line_number_;
    game_start_plain_ = line_plain_;
    in_game_          = true;
}

void pgn_line_reader::take_over(const open_text& open) {
    ended_            = open.ended;
    in_brace_comment_ = open.in_brace_comment;
    variation_depth_  = open.variation_depth;
    comment_game_     = open.comment_game;
    variation_game_   = open.variation_game;
}

}  // namespace konvert
