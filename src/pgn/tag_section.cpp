// Reading the tag pairs of a game into its header fields.
#include "pgn/tag_section.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "base/byte_scan.h"
#include "base/text_rules.h"

namespace konvert {

namespace {

// Eleven slots of ten characters, names padded with blanks. A tag name
// selects the slot in which its first occurrence in this text begins, so
// "Whiteelo" selects WHITEELO, "Title" WHITETITLE, "Elo" WHITEELO, "E" EVENT
// and the empty name EVENT. The order is binding: it numbers the slots.
constexpr std::string_view tag_names =
    "EVENT     SITE      DATE      ROUND     WHITE     BLACK     RESULT    "
    "WHITETITLEBLACKTITLEWHITEELO  BLACKELO  ";
constexpr int slot_width = 10;

enum tag_slot : int {
    no_slot,
    event_slot,
    site_slot,
    date_slot,
    round_slot,
    white_slot,
    black_slot,
    result_slot,
    white_title_slot,
    black_title_slot,
    white_elo_slot,
    black_elo_slot,
    // Tags that say the game does not start from the initial position or
    // follows other rules; named in full, as no part of the table holds them.
    setup_slot,
    fen_slot,
    variant_slot,
};

tag_slot search_slot(std::string_view upper_name) {
    const int p = find_text(tag_names, upper_name);
    if (p != 0)
        return static_cast<tag_slot>((p - 1) / slot_width + 1);
    if (upper_name == "SETUP")
        return setup_slot;
    if (upper_name == "FEN")
        return fen_slot;
    if (upper_name == "VARIANT")
        return variant_slot;
    return no_slot;
}

// Standard chess by name: "Standard", "chess" or nothing, in any case.
bool is_standard_variant(std::string_view value) {
    const fixed_text<8> name = upper_text(fixed_text<8>(trim_view(value)));
    return trim_view(value).size() <= 8
           && (name.empty() || name.view() == "STANDARD" || name.view() == "CHESS");
}

// The slots of names of 1 to 16 characters looked up before, on this
// thread: a file uses the same few tag names in every game, and a slot
// depends on the name alone. A name is held as its upper-case form (as
// upper_text makes it) in two words, the characters behind the name zero.
constexpr std::size_t cached_name_length = 16;
struct known_name {
    std::uint64_t low  = 0;
    std::uint64_t high = 0;
    std::size_t size   = 0;  // 0: unused
    tag_slot slot      = no_slot;
};
thread_local std::array<known_name, 64> known_names;

// The slot of the name whose `size` characters, read as above but not yet
// in upper case, are `low` and `high`.
[[gnu::always_inline]] inline tag_slot cached_slot(std::uint64_t low, std::uint64_t high,
                                                   std::size_t size) {
    low  = upper_ascii_word(low);
    high = upper_ascii_word(high);
    // Two places for each name, so that two names of a file that share one
    // do not keep replacing each other.
    const std::uint64_t key = (low ^ (high * 31) ^ size) * 0x9E3779B97F4A7C15;
    known_name& first       = known_names[key >> 58];
    known_name& second      = known_names[(key >> 52) % known_names.size()];
    for (const known_name* entry : {&first, &second})
        if (entry->size == size && entry->low == low && entry->high == high)
            return entry->slot;
    known_name& entry = first.size != 0 && second.size == 0 ? second : first;
    char upper[cached_name_length];
    store_text_word(upper, low);
    store_text_word(upper + 8, high);
    entry.low  = low;
    entry.high = high;
    entry.size = size;
    entry.slot = search_slot(std::string_view(upper, size));
    return entry.slot;
}

tag_slot find_slot(std::string_view name) {
    if (name.size() > tag_names.size())
        return no_slot;  // cannot occur in the table
    if (!name.empty() && name.size() <= cached_name_length) {
        char chars[cached_name_length] = {};
        std::memcpy(chars, name.data(), name.size());
        return cached_slot(load_text_word(chars), load_text_word(chars + 8), name.size());
    }
    // The name in upper case (as upper_text makes it), in a buffer of the
    // table's size.
    std::array<char, tag_names.size()> upper;
    for (std::size_t i = 0; i < name.size(); ++i)
        upper[i] = upper_ascii(name[i]);
    return search_slot(std::string_view(upper.data(), name.size()));
}

// find_slot for a name in the line buffer, whose 16 characters from the
// name's start may be read.
tag_slot find_buffered_slot(std::string_view name) {
    const std::size_t n = name.size();
    if (n == 0 || n > cached_name_length)
        return find_slot(name);
    // The characters behind the name dropped.
    const std::uint64_t low  = load_text_word(name.data()) & first_bytes(n);
    const std::uint64_t high = load_text_word(name.data() + 8) & first_bytes(n > 8 ? n - 8 : 0);
    return cached_slot(low, high, n);
}

// A number is stored in its 16-bit field as its low 16 bits.
std::int16_t low_16_bits(std::int32_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}

void store_number(std::string_view text, std::int16_t& field) {
    if (const std::optional<std::int32_t> n = text_as_number(text))
        field = low_16_bits(*n);
}

std::string_view result_text(std::string_view value) {
    if (contains(value, "1-0"))
        return "1-0";
    if (contains(value, "0-1"))
        return "0-1";
    if (contains(value, "1/2"))
        return "1/2";
    return " L ";
}

// Stores the value of a tag line in the field of its slot.
void store_tag_value(tag_slot slot, std::string_view value, game_record& game) {
    switch (slot) {
        case date_slot:
            if (const int period = find_char(value, '.'); period != 0)
                store_number(value.substr(0, period - 1), game.year);
            return;
        case round_slot:
            store_number(value, game.round);
            return;
        case setup_slot:
            game.set_up = game.set_up || trim_view(value) == "1";
            return;
        case fen_slot:
            game.set_up = true;
            return;
        case variant_slot:
            game.other_variant = game.other_variant || !is_standard_variant(value);
            return;
        default:
            break;
    }
    if (value.find('?') != std::string_view::npos)
        value = {};
    switch (slot) {
        case event_slot:
            game.event = value;
            break;
        case site_slot:
            game.site = value;
            break;
        case white_slot:
            game.white = value;
            break;
        case black_slot:
            game.black = value;
            break;
        case result_slot:
            game.result = result_text(value);
            break;
        case white_title_slot:
            game.white_title = upper_text(fixed_text<3>(value));
            break;
        case black_title_slot:
            game.black_title = upper_text(fixed_text<3>(value));
            break;
        case white_elo_slot:
            store_number(value, game.white_elo);
            break;
        case black_elo_slot:
            store_number(value, game.black_elo);
            break;
        default:
            break;
    }
}

// The tag lines of a file are read from the line buffer, which has room
// behind every line: a line of at most 64 characters is looked at in one
// step, as bits (bit i for the line's character i).
constexpr std::size_t short_line = 64;
static_assert(line_padding >= short_line);

struct tag_line_bits {
    std::uint64_t closes = 0;  // "]"
    std::uint64_t blanks = 0;
    std::uint64_t quotes = 0;
};

// The bits of the line's first n characters (n at most 64), in as many steps
// of 16 as they need; the bits from there on are 0.
tag_line_bits bits_of_tag_line(const char* s, std::size_t n) {
    const auto [closes, blanks, quotes] = block_masks<byte_set<']'>, byte_set<' '>, byte_set<'"'>>(
        s, static_cast<int>((n + 15) / 16));
    return {.closes = closes, .blanks = blanks, .quotes = quotes};
}

// The places from..to-1 (at most 64) as bits.
std::uint64_t places(std::size_t from, std::size_t to) {
    const std::uint64_t below_to = to >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1;
    return below_to & (~std::uint64_t{0} << from);
}

std::size_t first_place(std::uint64_t bits) {
    return static_cast<unsigned>(std::countr_zero(bits));
}

// store_tag_line for a line of at most 64 characters in the line buffer,
// with the usual shape: false, and nothing stored, for any other line.
bool store_buffered_tag_line(std::string_view line, game_record& game) {
    const std::size_t n = line.size();
    if (n > short_line)
        return false;
    const tag_line_bits bits   = bits_of_tag_line(line.data(), n);
    const std::uint64_t text   = places(0, n);
    const std::uint64_t closes = bits.closes & text;
    if (closes == 0)
        return false;
    // The inner text: from the second character up to the first "]",
    // without its blanks at both ends, and holding a blank after the name.
    const std::size_t close      = first_place(closes);
    const std::uint64_t inside   = close < 2 ? 0 : places(1, close);
    const std::uint64_t nonblank = ~bits.blanks & inside;
    if (nonblank == 0)
        return false;
    const std::size_t start    = first_place(nonblank);
    const std::size_t end      = 64 - static_cast<unsigned>(std::countl_zero(nonblank));
    const std::uint64_t inner  = places(start, end);
    const std::uint64_t blanks = bits.blanks & inner;
    if (blanks == 0)
        return false;
    const tag_slot slot = find_buffered_slot(line.substr(start, first_place(blanks) - start));
    if (slot == no_slot)
        return true;
    // The value: from after the first double quote to the next one, empty
    // without them.
    std::uint64_t quotes = bits.quotes & inner;
    std::string_view value;
    if (quotes != 0) {
        const std::size_t open = first_place(quotes);
        quotes &= quotes - 1;
        if (quotes != 0)
            value = line.substr(open + 1, first_place(quotes) - open - 1);
    }
    store_tag_value(slot, value, game);
    return true;
}

}  // namespace

bool is_first_tag_line(std::string_view line) {
    const int open  = find_char(line, '[');
    const int quote = find_char(line, '"');
    const int close = find_char(line, ']');
    return open != 0 && quote != 0 && close != 0 && open < quote && quote < close;
}

void store_tag_line(std::string_view line, game_record& game) {
    // The text from the second character up to the first "]".
    const int close = find_char(line, ']');
    const std::string_view inner =
        close == 0 ? std::string_view{} : trim_view(part_text(line, 2, close - 2));

    const int blank     = find_char(inner, ' ');
    const tag_slot slot = find_slot(blank == 0 ? std::string_view{} : inner.substr(0, blank - 1));
    if (slot == no_slot)
        return;

    // The value runs from after the first double quote to the next one; it
    // is empty without that closing quote.
    const std::string_view after_quote =
        inner.substr(static_cast<std::size_t>(find_char(inner, '"')));
    const int end_quote = find_char(after_quote, '"');
    store_tag_value(
        slot, end_quote == 0 ? std::string_view{} : after_quote.substr(0, end_quote - 1), game);
}

void derive_tag_fields(game_record& game) {
    game.source  = game.event.empty() ? game.site : game.event;
    game.players = game.white;
    if (!game.black.empty()) {
        game.players.append(" - ");
        game.players.append(game.black);
    }
}

std::string_view read_tag_section(buffered_file& pgn, pgn_line_reader& lines, game_record& game) {
    std::string_view line;
    bool found = true;
    if (lines.take_carried_line(line))
        line = trim_view(line);
    else
        found = lines.read_trimmed_line(pgn, line);
    while (found && !is_first_tag_line(line))
        found = lines.read_trimmed_line(pgn, line);

    std::string_view first_move_line;
    if (found) {
        lines.enter_game();
        do {
            // A carried line need not lie in the buffer.
            if (!lines.holds(line) || !store_buffered_tag_line(line, game))
                store_tag_line(line, game);
            do
                found = lines.read_trimmed_line(pgn, line);
            while (found && line.empty());
        } while (found && line.front() == '[');
        if (found)
            first_move_line = line;
    }
    derive_tag_fields(game);
    return first_move_line;
}

}  // namespace konvert
