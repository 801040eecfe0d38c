// Reading the tag pairs of a game into its header fields.
#include "pgn/tag_section.h"

#include <array>
#include <cstdint>
#include <optional>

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
};

tag_slot search_slot(std::string_view upper_name) {
    const int p = find_text(tag_names, upper_name);
    return p == 0 ? no_slot : static_cast<tag_slot>((p - 1) / slot_width + 1);
}

// The slots of names looked up before, on this thread: a file uses the same
// few tag names in every game, and a slot depends on the name alone.
constexpr std::size_t cached_name_length = 15;
struct cached_slot {
    fixed_text<cached_name_length> name;
    tag_slot slot = no_slot;
    bool used     = false;
};
thread_local std::array<cached_slot, 64> slot_cache;

tag_slot find_slot(std::string_view name) {
    if (name.size() > tag_names.size())
        return no_slot;  // cannot occur in the table
    // The name in upper case (as upper_text makes it), in a buffer of the
    // table's size.
    std::array<char, tag_names.size()> upper;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        upper[i]     = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const std::string_view upper_name(upper.data(), name.size());
    if (upper_name.empty() || upper_name.size() > cached_name_length)
        return search_slot(upper_name);
    const auto first = static_cast<std::uint8_t>(upper_name.front());
    const auto last  = static_cast<std::uint8_t>(upper_name.back());
    cached_slot& entry =
        slot_cache[(upper_name.size() * 31 + first * 7 + last) % slot_cache.size()];
    if (!entry.used || entry.name.view() != upper_name) {
        entry.name = upper_name;
        entry.slot = search_slot(upper_name);
        entry.used = true;
    }
    return entry.slot;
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

}  // namespace

bool is_first_tag_line(std::string_view line) {
    const int open  = find_char(line, '[');
    const int quote = find_char(line, '"');
    const int close = find_char(line, ']');
    return open != 0 && quote != 0 && close != 0 && open < quote && quote < close;
}

void read_tag_line(std::string_view line, game_record& game) {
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
    std::string_view value =
        end_quote == 0 ? std::string_view{} : after_quote.substr(0, end_quote - 1);

    switch (slot) {
        case date_slot:
            if (const int period = find_char(value, '.'); period != 0)
                store_number(value.substr(0, period - 1), game.year);
            return;
        case round_slot:
            store_number(value, game.round);
            return;
        default:
            break;
    }
    if (contains(value, "?"))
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

void derive_tag_fields(game_record& game) {
    game.source  = game.event.empty() ? game.site : game.event;
    game.players = game.white;
    if (!game.black.empty()) {
        game.players.append(" - ");
        game.players.append(game.black);
    }
}

void read_tag_section(buffered_file& pgn, pgn_line_state& lines, game_record& game) {
    lines.pending_line = {};
    lines.game_start   = -1;
    std::string_view line;
    bool found = true;
    if (lines.has_carried_line) {
        line                   = trim_view(lines.carried_line);
        lines.has_carried_line = false;
        lines.carried_line     = {};
    } else {
        found = read_trimmed_line(pgn, lines, line);
    }
    while (found && !is_first_tag_line(line))
        found = read_trimmed_line(pgn, lines, line);

    if (found) {
        lines.game_start       = lines.line_offset;
        lines.game_start_plain = lines.line_plain;
        // From here until its move text ends, lines are read as part of the game.
        lines.in_game = true;
        do {
            read_tag_line(line, game);
            do
                found = read_trimmed_line(pgn, lines, line);
            while (found && line.empty());
        } while (found && line.front() == '[');
        if (found)
            lines.pending_line = line;
    }
    derive_tag_fields(game);
}

}  // namespace konvert
