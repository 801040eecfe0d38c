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

bool is_plain(const pgn_line_state& s) {
    return !s.in_brace_comment && s.variation_depth == 0 && !s.in_line_comment;
}

void append_text(pgn_line_state& s, const std::uint8_t* bytes, std::size_t n) {
    const std::size_t room = s.capacity - s.length;
    if (n > room) {
        n          = room;
        s.line_cut = true;
    }
    if (n != 0)
        std::memcpy(s.buffer.get() + s.length, bytes, n);
    s.length += n;
}

// One of the five special characters. With recognition off it is dropped.
// A "{" opens a brace comment also inside a variation, so the parentheses in
// a comment there have no effect; a ")" with no open variation is dropped.
void take_special(pgn_line_state& s, std::uint8_t c) {
    if (!s.comments_active)
        return;
    if (s.in_brace_comment) {
        if (c == '}')
            s.in_brace_comment = false;
        return;
    }
    switch (c) {
        case '{':
            s.in_brace_comment = true;
            s.comment_game     = s.game_number;
            break;
        case '(':
            if (s.variation_depth++ == 0)
                s.variation_game = s.game_number;
            break;
        case ')':
            if (s.variation_depth > 0)
                --s.variation_depth;
            break;
        case ';':
            s.in_line_comment = true;
            break;
        default:  // a "}" outside a comment
            break;
    }
}

// Skips line ends. False when the input ends before the next line starts.
bool skip_line_ends(buffered_file& pgn) {
    for (;;) {
        if (!fill_buffer(pgn))
            return false;
        const std::uint8_t* bytes = unread_bytes(pgn);
        const std::size_t n       = unread_count(pgn);
        std::size_t i             = 0;
        while (i < n && (bytes[i] == carriage_return || bytes[i] == line_feed))
            ++i;
        consume_bytes(pgn, i);
        if (i < n)
            return true;
    }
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

// Reads one line into the buffer, possibly leaving it empty. False when the
// input ended before the line started.
bool read_one_line(buffered_file& pgn, pgn_line_state& s) {
    s.length               = 0;
    s.line_cut             = false;
    const std::size_t held = pgn.last_pos < 0 ? skip_byte_order_mark(pgn) : 0;
    if (held == 0 && !skip_line_ends(pgn))
        return false;
    s.line_offset     = pgn.last_pos + 1 - static_cast<std::int64_t>(held);
    s.line_plain      = !s.in_brace_comment && s.variation_depth == 0;
    s.in_line_comment = false;
    bool classify     = false;  // recognition is decided at the first non-blank byte
    if (s.in_brace_comment || s.variation_depth > 0)
        s.comments_active = true;
    else if (!s.in_game)
        s.comments_active = false;
    else
        classify = true;
    if (held != 0 && is_plain(s)) {
        // Neither blanks nor "[": with classification they turn recognition on.
        append_text(s, byte_order_mark.data(), held);
        if (classify) {
            s.comments_active = true;
            classify          = false;
        }
    }

    // The end of the input ends the line; the line is delivered as it stands.
    while (fill_buffer(pgn)) {
        const std::uint8_t* bytes = unread_bytes(pgn);
        const std::size_t n       = unread_count(pgn);
        std::size_t i             = 0;
        while (i < n) {
            std::size_t j = i;
            if (is_plain(s)) {
                if (classify) {
                    // Leading blanks are text whatever the line turns out to be.
                    while (j < n && bytes[j] == ' ')
                        ++j;
                    append_text(s, bytes + i, j - i);
                    i = j;
                    if (i == n)
                        break;
                    s.comments_active = bytes[i] != '[';
                    classify          = false;
                }
                j += plain_run(bytes + j, n - j);
                append_text(s, bytes + i, j - i);
            } else {
                // Only recognition opens a comment or variation, and a line
                // that starts inside one is read with recognition on.
                assert(s.comments_active);
                j += s.in_brace_comment ? brace_run(bytes + j, n - j)
                                        : dropped_run(bytes + j, n - j);
            }
            i = j;
            if (i == n)
                break;
            const std::uint8_t c = bytes[i++];
            if (c == carriage_return || c == line_feed) {
                consume_bytes(pgn, i);
                return true;
            }
            take_special(s, c);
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
std::size_t copy_plain_run(const std::uint8_t* bytes, std::size_t n, pgn_line_state& s) {
    static_assert(line_padding >= 16);
    char* const line = s.buffer.get();
    for (std::size_t i = 0; i + 16 <= n && i <= s.capacity; i += 16) {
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
bool read_plain_line(buffered_file& pgn, pgn_line_state& s) {
    if (pgn.last_pos < 0 || pgn.last_pos >= pgn.buffer_end || s.in_brace_comment
        || s.variation_depth != 0)
        return false;
    const std::uint8_t* bytes = unread_bytes(pgn);
    const std::size_t n       = unread_count(pgn);
    std::size_t start         = 0;
    while (start < n && (bytes[start] == carriage_return || bytes[start] == line_feed))
        ++start;
    if (start == n)
        return false;
    const std::size_t end = start + copy_plain_run(bytes + start, n - start, s);
    if (end == n || (bytes[end] != carriage_return && bytes[end] != line_feed)
        || end - start > s.capacity)
        return false;
    consume_bytes(pgn, start);
    s.line_offset     = pgn.last_pos + 1;
    s.line_plain      = true;
    s.in_line_comment = false;
    s.line_cut        = false;
    if (!s.in_game) {
        s.comments_active = false;
    } else {
        // The line end stops the blanks.
        std::size_t first = start;
        while (bytes[first] == ' ')
            ++first;
        s.comments_active = bytes[first] != '[';
    }
    s.length = end - start;
    consume_bytes(pgn, end + 1 - start);
    return true;
}

}  // namespace

pgn_line_state::pgn_line_state(std::size_t line_capacity)
    // Allocated once for the whole run.
    : buffer(std::make_unique_for_overwrite<char[]>(line_capacity + line_padding)),
      capacity(line_capacity),
      marks(std::make_unique_for_overwrite<std::uint64_t[]>(3 * (line_capacity / 64 + 3))),
      mark_row(line_capacity / 64 + 3) {}

void pgn_line_state::restart() {
    std::unique_ptr<char[]> kept          = std::move(buffer);
    std::unique_ptr<std::uint64_t[]> rows = std::move(marks);
    const std::size_t room                = capacity;
    const std::size_t row                 = mark_row;
    *this                                 = pgn_line_state(0);
    buffer                                = std::move(kept);
    capacity                              = room;
    marks                                 = std::move(rows);
    mark_row                              = row;
}

namespace {

// read_pgn_line for a line read_plain_line has just left (it takes
// nothing when it does), and the lines after it until one holds text; out of
// line, so that the common line does not pay for its frame.
[[gnu::noinline]] bool read_any_line(buffered_file& pgn, pgn_line_state& state,
                                     std::string_view& line) {
    while (!state.ended) {
        if (!read_one_line(pgn, state))
            state.ended = true;
        else if (state.length != 0 || read_plain_line(pgn, state)) {
            line = {state.buffer.get(), state.length};
            return true;
        }
    }
    state.length   = 0;
    state.line_cut = false;
    line           = {};
    return false;
}

}  // namespace

bool read_pgn_line(buffered_file& pgn, pgn_line_state& state, std::string_view& line) {
    if (!state.ended && read_plain_line(pgn, state)) {
        line = {state.buffer.get(), state.length};
        return true;
    }
    return read_any_line(pgn, state, line);
}

bool read_trimmed_line(buffered_file& pgn, pgn_line_state& state, std::string_view& line) {
    const bool found = read_pgn_line(pgn, state, line);
    line             = trim_view(line);
    return found;
}

}  // namespace konvert
