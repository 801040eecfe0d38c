// Writing decoded games as PGN, coordinate moves and JSON.
#include "dump/g30_export.h"

#include <algorithm>
#include <cstring>

#include "chess/in_check.h"
#include "chess/move_checks.h"
#include "g30/g30_layout.h"

namespace konvert {

text_out::text_out(std::size_t capacity)
    // Only the text written is ever read: the pages of a large buffer are
    // not touched before they are needed.
    : data_(std::make_unique_for_overwrite<char[]>(capacity)), capacity_(capacity) {}

void text_out::make_room(std::size_t n) {
    if (room() >= n)
        return;
    const std::size_t capacity = std::max(2 * capacity_, size_ + n);
    auto data                  = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ != 0)
        std::memcpy(data.get(), data_.get(), size_);
    data_     = std::move(data);
    capacity_ = capacity;
}

void text_out::append(std::string_view s) {
    const std::size_t n = s.size() < room() ? s.size() : room();
    if (n != 0)
        std::memcpy(data_.get() + size_, s.data(), n);
    size_ += n;
}

void text_out::append_number(std::int64_t n) {
    std::array<char, 20> digits;
    std::size_t count   = 0;
    const bool negative = n < 0;
    auto rest           = negative ? -static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative)
        push_back('-');
    while (count != 0)
        push_back(digits[--count]);
}

namespace {

// PGN lines of the move text end before column 80.
constexpr std::size_t max_line = 79;

// The values that wrapped to a stored 0: the encoder keeps the low bits of
// year - 1800 (8), an Elo rating (13) and a round (7).
constexpr int wrapped_year  = year_base + (1 << year_width);
constexpr int wrapped_elo   = 1 << elo_width;
constexpr int wrapped_round = 1 << round_width;

int year_value(const g30_game& game) {
    return game.year == year_base ? wrapped_year : game.year;
}
int elo_value(std::int16_t stored) {
    return stored == 0 ? wrapped_elo : stored;
}
int round_value(const g30_game& game) {
    return game.round == 0 ? wrapped_round : game.round;
}

bool has1(const g30_game& game, std::uint8_t flag) {
    return (game.flags1 & flag) != 0;
}
bool has2(const g30_game& game, std::uint8_t flag) {
    return (game.flags2 & flag) != 0;
}

// The result as the move text ends it and as the Result tag gives it.
std::string_view result_word(const g30_game& game) {
    if (!has2(game, flag_result))
        return "*";
    switch (game.result) {
        case 1:
            return "1-0";
        case 2:
            return "1/2-1/2";
        case 3:
            return "0-1";
        default:
            return "*";  // code 4: any other result; the reader stores "*" as code 4 again
    }
}

// Characters that our reader does not keep in a tag value: line ends and
// other control characters, the quote that ends the value, the "]" that
// ends the tag, the comment and variation characters it removes, the "["
// that starts a tag line, and "?", which empties the value.
bool unsafe_in_tag(char c) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code == 0x7F)
        return true;
    switch (c) {
        case '"':
        case '[':
        case ']':
        case '(':
        case ')':
        case '{':
        case '}':
        case ';':
        case '?':
            return true;
        default:
            return false;
    }
}

// Each character as a tag value carries it: itself, or with its high bit set
// where our reader would not keep it.
const std::array<char, 256> tag_chars = [] {
    std::array<char, 256> table{};
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<char>(code);
        table[static_cast<std::size_t>(code)] =
            unsafe_in_tag(c) ? static_cast<char>(code | 0x80) : c;
    }
    return table;
}();

// More than the tag section of any game: three texts of 255 characters and
// the rest of the tags.
constexpr std::size_t tag_section_room = 1024;

// The tag section written in place, for an owner that has made room for it
// (tag_section_room); the text grows by what was written at the end.
class tag_lines {
  public:
    explicit tag_lines(text_out& out) : out_(out), tail_(out.tail()), start_(tail_) {}
    template <std::size_t N>
    void literal(const char (&s)[N]) {
        std::memcpy(tail_, s, N - 1);
        tail_ += N - 1;
    }
    void text(std::string_view s) {
        std::memcpy(tail_, s.data(), s.size());
        tail_ += s.size();
    }
    // A stored text as a tag value, "?" when it is empty or absent, then the
    // end of the tag. The record keeps 7 bits of each character, so a
    // character written with its high bit set (tag_chars) is stored as itself.
    template <std::size_t N>
    void text_tag(const char (&opening)[N], bool present, std::string_view value) {
        literal(opening);
        if (!present || value.empty()) {
            *tail_++ = '?';
        } else {
            for (const char c : value)
                *tail_++ = tag_chars[static_cast<unsigned char>(c)];
        }
        literal("\"]\n");
    }
    template <std::size_t N>
    void number_tag(const char (&opening)[N], std::int64_t value) {
        literal(opening);
        number(value);
        literal("\"]\n");
    }
    void number(std::int64_t n) {
        std::array<char, 20> digits;
        std::size_t count = 0;
        if (n < 0)
            *tail_++ = '-';
        auto rest = n < 0 ? -static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
        do {
            digits[count++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        while (count != 0)
            *tail_++ = digits[--count];
    }
    void end() { out_.grow(static_cast<std::size_t>(tail_ - start_)); }

  private:
    text_out& out_;
    char* tail_;
    char* const start_;
};

// Move text tokens separated by blanks, a line broken before a token that
// would reach column 80. The tokens are written in place: the owner makes
// room for the whole move text first (see move_text_room). The place and the
// column are kept here, where the copies of the tokens cannot change them,
// and the text grows by what was written at the end.
class token_lines {
  public:
    explicit token_lines(text_out& out) : out_(out), tail_(out.tail()), start_(tail_) {}
    void add(std::string_view token) {
        separate(token.size());
        std::memcpy(tail_, token.data(), token.size());
        tail_ += token.size();
    }
    // A text of at most N characters, whose N characters are copied at once
    // (the room holds them) and whose length counts.
    template <std::size_t N>
    void add(const fixed_text<N>& token) {
        separate(token.size());
        std::memcpy(tail_, token.data(), N);
        tail_ += token.size();
    }
    void end() {
        *tail_++ = '\n';
        out_.grow(static_cast<std::size_t>(tail_ - start_));
    }

  private:
    void separate(std::size_t size) {
        if (line_ != 0) {
            const bool wrap = line_ + 1 + size > max_line;
            *tail_++        = wrap ? '\n' : ' ';
            line_           = wrap ? 0 : line_ + 1;
        }
        line_ += size;
    }

    text_out& out_;
    char* tail_;
    char* const start_;
    std::size_t line_ = 0;
};

// Room for the move text of any game: per half-move a number of at most
// five characters with its blank, the word of eight with its line end, and
// the comment, the result and the copies of whole fixed texts.
constexpr std::size_t move_text_room = 256 * 16 + 64;

// "12." for White's twelfth move; a record holds at most 128 of them.
const std::array<fixed_text<4>, 129> move_numbers = [] {
    std::array<fixed_text<4>, 129> numbers{};
    for (int n = 1; n < 129; ++n) {
        fixed_text<4>& text = numbers[static_cast<std::size_t>(n)];
        if (n >= 100)
            text.push_back(static_cast<char>('0' + n / 100));
        if (n >= 10)
            text.push_back(static_cast<char>('0' + n / 10 % 10));
        text.push_back(static_cast<char>('0' + n % 10));
        text.push_back('.');
    }
    return numbers;
}();

// Half-moves first..last as numbered move text: a number before each of
// White's moves, and before a first move of Black's none (the text after a
// comment goes on without one, as the reader takes it).
[[gnu::always_inline]] inline void add_moves(token_lines& lines, const san_moves& san, int first,
                                             int last) {
    int i = first;
    if (i <= last && i % 2 == 0)
        lines.add(san[static_cast<std::size_t>(i++)]);
    for (; i + 1 <= last; i += 2) {
        lines.add(move_numbers[static_cast<std::size_t>((i + 1) / 2)]);
        lines.add(san[static_cast<std::size_t>(i)]);
        lines.add(san[static_cast<std::size_t>(i + 1)]);
    }
    if (i <= last) {
        lines.add(move_numbers[static_cast<std::size_t>((i + 1) / 2)]);
        lines.add(san[static_cast<std::size_t>(i)]);
    }
}

// A move's coordinate text as a word of text for the coordinate form: its
// two squares after the piece letter, and a promotion's letter in lower
// case ("Pe7e8Q" becomes "e7e8q"); `size` receives its length.
std::uint64_t uci_word(const move_text& move, std::size_t& size) {
    const bool promotes = move.size() > 5;
    size                = promotes ? 5 : 4;
    // 'Q' becomes 'q'.
    return (load_text_word(move.data() + 1) & 0xFFFFFFFFFFu)
           | std::uint64_t{promotes ? 0x20u : 0u} << 32;
}

// Words of text as a JSON array of strings, written in place: word_of(i)
// gives the word of entry i (1..count) and sets its length; the words need
// no escape (letters, digits and "x=+-"), and each is stored whole.
template <class WordOf>
void append_json_words(text_out& out, int count, WordOf word_of) {
    out.make_room(static_cast<std::size_t>(count) * 12 + 16);
    char* tail        = out.tail();
    char* const start = tail;
    *tail++           = '[';
    for (int i = 1; i <= count; ++i) {
        *tail = ',';
        tail += i != 1;
        *tail++          = '"';
        std::size_t size = 0;
        store_text_word(tail, word_of(i, size));
        tail += size;
        *tail++ = '"';
    }
    *tail++ = ']';
    out.grow(static_cast<std::size_t>(tail - start));
}

void append_json_text(text_out& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (code < 0x20 || code == 0x7F) {
            out.append("\\u00");
            out.push_back(hex[code >> 4]);
            out.push_back(hex[code & 15]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

void append_json_key(text_out& out, std::string_view key) {
    out.append(",\"");
    out.append(key);
    out.append("\":");
}

void append_json_field(text_out& out, std::string_view key, bool present, std::string_view text) {
    append_json_key(out, key);
    if (present)
        append_json_text(out, text);
    else
        out.append("null");
}

void append_json_field(text_out& out, std::string_view key, bool present, std::int64_t value) {
    append_json_key(out, key);
    if (present)
        out.append_number(value);
    else
        out.append("null");
}

}  // namespace

void san_recorder::before_move(const position& pos, const board_sets& /*sets*/,
                               const board_move& move, int i) {
    if (i == 1)
        in_check_ = side_to_move_in_check(pos);
    mark_pending_ =
        !writer_.write_unmarked(pos, move, in_check_, san_[static_cast<std::size_t>(i)]);
}

bool san_recorder::after_move(const position& pos, const board_sets& /*sets*/, int i) {
    in_check_ = king_in_check(pos);
    if (mark_pending_ && in_check_)
        san_[static_cast<std::size_t>(i)].push_back('+');
    return true;
}

void write_pgn_game(text_out& out, const g30_game& game, const san_moves& san, int match_ply) {
    out.make_room(tag_section_room);
    tag_lines tags(out);
    tags.text_tag("[Event \"", has1(game, flag_source), game.source.view());
    tags.literal("[Site \"?\"]\n");
    if (has2(game, flag_year)) {
        tags.literal("[Date \"");
        tags.number(year_value(game));
        tags.literal(".??.??\"]\n");
    } else {
        tags.literal("[Date \"????.??.??\"]\n");
    }
    if (has2(game, flag_round))
        tags.number_tag("[Round \"", round_value(game));
    else
        tags.literal("[Round \"?\"]\n");
    tags.text_tag("[White \"", has1(game, flag_white), game.white.view());
    tags.text_tag("[Black \"", has1(game, flag_black), game.black.view());
    // Without a result field no Result tag: even "*" would be stored as code 4.
    if (has2(game, flag_result)) {
        tags.literal("[Result \"");
        tags.text(result_word(game));
        tags.literal("\"]\n");
    }
    if (has1(game, flag_white_elo))
        tags.number_tag("[WhiteElo \"", elo_value(game.white_elo));
    if (has1(game, flag_black_elo))
        tags.number_tag("[BlackElo \"", elo_value(game.black_elo));
    if (has1(game, flag_white_title)) {
        tags.literal("[WhiteTitle \"");
        tags.text(title_names[game.white_title]);
        tags.literal("\"]\n");
    }
    if (has1(game, flag_black_title)) {
        tags.literal("[BlackTitle \"");
        tags.text(title_names[game.black_title]);
        tags.literal("\"]\n");
    }
    tags.number_tag("[PlyCount \"", game.moves_decoded);
    tags.literal("\n");
    tags.end();

    out.make_room(move_text_room);
    token_lines lines(out);
    fixed_text<24> mark;
    if (match_ply >= 0) {
        mark.append("{found at ply ");
        fixed_text<4> digits;
        for (int n = match_ply; digits.empty() || n > 0; n /= 10)
            digits.push_back(static_cast<char>('0' + n % 10));
        for (std::size_t d = digits.size(); d-- != 0;)
            mark.push_back(digits[d]);
        mark.push_back('}');
    }
    if (match_ply == 0)
        lines.add(mark.view());
    // The moves up to the comment and those after it, each in pairs of
    // White's numbered move and Black's.
    const int moves      = game.moves_decoded;
    const int before_end = match_ply > 0 && match_ply < moves ? match_ply : moves;
    add_moves(lines, san, 1, before_end);
    if (match_ply > 0 && match_ply <= moves)
        lines.add(mark.view());
    add_moves(lines, san, before_end + 1, moves);
    lines.add(result_word(game));
    lines.end();
    out.push_back('\n');
}

void write_uci_game(text_out& out, const g30_game& game) {
    // Each move's word is stored whole and the text grows by its
    // characters: the room holds a blank and eight characters a move.
    out.make_room(static_cast<std::size_t>(game.moves_decoded) * 9 + 1);
    char* tail        = out.tail();
    char* const start = tail;
    for (int i = 1; i <= game.moves_decoded; ++i) {
        *tail = ' ';
        tail += i != 1;
        std::size_t size = 0;
        store_text_word(tail, uci_word(game.moves[static_cast<std::size_t>(i)], size));
        tail += size;
    }
    *tail++ = '\n';
    out.grow(static_cast<std::size_t>(tail - start));
}

void write_json_game(text_out& out, std::int64_t number, const g30_game& game, const san_moves& san,
                     int match_ply) {
    out.append("{\"game\":");
    out.append_number(number);
    append_json_field(out, "event", has1(game, flag_source), game.source.view());
    append_json_field(out, "white", has1(game, flag_white), game.white.view());
    append_json_field(out, "black", has1(game, flag_black), game.black.view());
    append_json_field(out, "white_elo", has1(game, flag_white_elo), elo_value(game.white_elo));
    append_json_field(out, "black_elo", has1(game, flag_black_elo), elo_value(game.black_elo));
    append_json_field(out, "white_title", has1(game, flag_white_title),
                      title_names[game.white_title]);
    append_json_field(out, "black_title", has1(game, flag_black_title),
                      title_names[game.black_title]);
    append_json_field(out, "year", has2(game, flag_year), year_value(game));
    append_json_field(out, "round", has2(game, flag_round), round_value(game));
    append_json_field(out, "result", has2(game, flag_result), result_word(game));
    append_json_field(out, "plies", true, game.moves_decoded);
    if (match_ply >= 0)
        append_json_field(out, "match_ply", true, match_ply);
    append_json_key(out, "moves");
    append_json_words(out, game.moves_decoded, [&](int i, std::size_t& size) {
        const san_text& word = san[static_cast<std::size_t>(i)];
        size                 = word.size();
        return load_text_word(word.data());
    });
    append_json_key(out, "uci");
    append_json_words(out, game.moves_decoded, [&](int i, std::size_t& size) {
        return uci_word(game.moves[static_cast<std::size_t>(i)], size);
    });
    out.append("}\n");
}

void write_game(text_out& out, export_format format, std::int64_t number, const g30_game& game,
                const san_moves& san, int match_ply) {
    switch (format) {
        case export_format::pgn:
            write_pgn_game(out, game, san, match_ply);
            break;
        case export_format::uci:
            write_uci_game(out, game);
            break;
        case export_format::json:
            write_json_game(out, number, game, san, match_ply);
            break;
    }
}

}  // namespace konvert
