// Matching a record's header fields against the criteria of a query.
#include "dump/game_filter.h"

#include <array>
#include <optional>
#include <span>

#include "base/text_rules.h"
#include "g30/g30_layout.h"

namespace konvert {

namespace {

// A whole number from 0 to 99999 (more than any stored value).
std::optional<int> small_number(std::string_view text) {
    const std::optional<std::int64_t> n = decimal_number(text, 5);
    if (!n)
        return std::nullopt;
    // The limit of 99999 keeps the value within int.
    return static_cast<int>(*n);
}

// "A-B", or "A" for A to A; with `open_end`, "A" alone means A and more.
bool parse_range(number_range& range, std::string_view text, bool open_end, std::string& error,
                 std::string_view what) {
    // Without a dash, substr(0, npos) is the whole text. With `open_end`, "2400" gives 2400 to
    // 99999; without it, "1990" gives 1990 to 1990.
    const std::size_t dash         = text.find('-');
    const std::optional<int> first = small_number(text.substr(0, dash));
    const std::optional<int> last  = dash == std::string_view::npos
                                         ? (open_end ? std::optional<int>(99999) : first)
                                         : small_number(text.substr(dash + 1));
    if (!first || !last) {
        error = std::string(what) + std::string(text) + " is not a range of whole numbers";
        return false;
    }
    // Equal ends pass, so "40-40" is a range of one value.
    if (*last < *first) {
        error = std::string(what) + std::string(text) + " runs backwards";
        return false;
    }
    // Written only after both checks, so a refused value leaves the range as it was.
    range = {true, *first, *last};
    return true;
}

bool in_range(const number_range& range, int value) {
    return value >= range.first && value <= range.last;
}

// An absent text matches nothing, not even the pattern "*", which finds every text that is
// present.
bool matches(const text_pattern& p, bool present, const text255& text) {
    return present && pattern_found(p.pattern, text.view());
}

// The result words a query may name, and their codes.
struct named_code {
    // Upper case, since code_of compares these words with the upper-cased value.
    std::string_view name;
    // Never 0, which code_of returns for an unknown word and passes_filter reads as no criterion.
    std::uint8_t code;
};
constexpr std::array<named_code, 5> result_words = {
    {{"1-0", 1}, {"1/2-1/2", 2}, {"1/2", 2}, {"0-1", 3}, {"*", 4}}};
constexpr std::array<named_code, 8> title_words = {
    {{"GM", 1}, {"IGM", 1}, {"IM", 2}, {"FM", 3}, {"NM", 4}, {"WGM", 5}, {"WIM", 6}, {"WFM", 7}}};

// The code of `value`, in any case, among `words`; 0 when it is none of them.
std::uint8_t code_of(std::span<const named_code> words, std::string_view value) {
    std::string upper;
    for (const char c : value)
        upper.push_back(upper_ascii(c));
    std::uint8_t code = 0;
    for (const named_code& n : words)
        if (n.name == upper)
            code = n.code;
    return code;
}

}  // namespace

// The pattern must already be in lower case, as parse_filter_option makes it, because only the
// text is lowered here. An empty pattern is found in any text.
bool pattern_found(std::string_view pattern, std::string_view text) {
    // Matching "*pattern*": at each `*` the match may skip any run; on a
    // mismatch the latest `*` takes one character more. A leading `*` stands
    // for the place where the pattern is tried.
    std::size_t p = 0, t = 0;
    std::size_t star_p = 0, star_t = 0;  // after the latest star, and where its run ends
    bool star = true;                    // the implied leading one, at 0
    while (t < text.size() || p < pattern.size()) {
        if (p < pattern.size()) {
            const char c = pattern[p];
            if (c == '*') {
                star   = true;
                star_p = ++p;
                star_t = t;
                continue;
            }
            // Text may have run out while pattern is left; that counts as a mismatch, and a `?`
            // needs a character too.
            if (t < text.size() && (c == '?' || c == lower_ascii(text[t]))) {
                ++p;
                ++t;
                continue;
            }
        } else {
            return true;  // the implied trailing star takes the rest
        }
        // The latest star's run already reaches the end of the text, so giving it more cannot
        // help.
        if (!star || star_t >= text.size())
            return false;
        // Only the latest star is retried: the parts before it matched as early as they could,
        // which leaves the most text for the rest. With "b*d" in "abcd", `b` fails at 0 and
        // matches at 1, then the star's run grows from nothing to "c" and `d` matches at 3.
        p = star_p;
        t = ++star_t;
    }
    return true;
}

// These are the names parse_filter_option handles; a new option has to be added in both places.
bool is_filter_option(std::string_view option) {
    for (const std::string_view name : {"--player", "--white", "--black", "--event", "--year",
                                        "--elo", "--result", "--title", "--plies"})
        if (option == name)
            return true;
    return false;
}

// False means only that `option` is not a filter option. A bad value still returns true and is
// told by `error` alone, which is not cleared on success, so the caller should pass it in empty
// and test it afterwards.
bool parse_filter_option(game_filter& filter, std::string_view option, std::string_view value,
                         std::string& error) {
    const auto pattern = [&](text_pattern& p) {
        // Kept apart from the pattern's text, so that an empty value still counts as a criterion.
        // A repeated option replaces the earlier pattern.
        p.given = true;
        p.pattern.clear();
        for (const char c : value)
            p.pattern.push_back(lower_ascii(c));
    };
    if (option == "--player")
        pattern(filter.player);
    else if (option == "--white")
        pattern(filter.white);
    else if (option == "--black")
        pattern(filter.black);
    else if (option == "--event")
        pattern(filter.event);
    else if (option == "--year")
        parse_range(filter.year, value, false, error, "--year takes a range of years A-B: ");
    else if (option == "--elo")
        parse_range(filter.elo, value, true, error,
                    "--elo takes a rating MIN or a range MIN-MAX: ");
    else if (option == "--plies")
        parse_range(filter.plies, value, false, error,
                    "--plies takes a range of half-move counts A-B: ");
    else if (option == "--result" || option == "--title") {
        const bool result       = option == "--result";
        const std::uint8_t code = code_of(result ? std::span<const named_code>(result_words)
                                                 : std::span<const named_code>(title_words),
                                          value);
        // The 0 is stored below all the same and would switch the criterion off, so the message is
        // the only sign of an unknown word.
        if (code == 0)
            error = result ? "--result takes 1-0, 0-1, 1/2-1/2 or *: " + std::string(value)
                           : "--title takes GM, IGM, IM, FM, NM, WGM, WIM or WFM: "
                                 + std::string(value);
        (result ? filter.result : filter.title) = code;
    } else {
        return false;
    }
    filter.any = true;
    return true;
}

// All criteria given must hold, and one not given is skipped, so a filter without criteria passes
// every game. Fields with a presence flag count only when it is set.
bool passes_filter(const game_filter& f, const g30_game& game) {
    const bool has_white = (game.flags1 & flag_white) != 0;
    const bool has_black = (game.flags1 & flag_black) != 0;
    if (f.white.given && !matches(f.white, has_white, game.white))
        return false;
    if (f.black.given && !matches(f.black, has_black, game.black))
        return false;
    // Either player will do here, while --white and --black are each tied to one side.
    if (f.player.given && !matches(f.player, has_white, game.white)
        && !matches(f.player, has_black, game.black))
        return false;
    if (f.event.given && !matches(f.event, (game.flags1 & flag_source) != 0, game.source))
        return false;
    if (f.year.given && ((game.flags2 & flag_year) == 0 || !in_range(f.year, game.year)))
        return false;
    // Both ratings must be present and in range: with --elo 2400, a game of 2600 against 2390 is
    // left out.
    if (f.elo.given
        && ((game.flags1 & flag_white_elo) == 0 || (game.flags1 & flag_black_elo) == 0
            || !in_range(f.elo, game.white_elo) || !in_range(f.elo, game.black_elo)))
        return false;
    if (f.plies.given && !in_range(f.plies, game.half_moves))
        return false;
    if (f.result != 0 && game.result != f.result)
        return false;
    // One player with the title is enough, unlike the ratings above.
    if (f.title != 0 && game.white_title != f.title && game.black_title != f.title)
        return false;
    return true;
}

}  // namespace konvert
