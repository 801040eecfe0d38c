// The text rules every part shares: 1-based search, parts of texts, texts as
// numbers, upper-casing and trimming of blanks.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/fixed_text.h"

namespace konvert {

// 1-based position of the first occurrence of `needle` in `hay`, 0 when there
// is none. An empty needle is found at position 1 of any non-empty text and
// nowhere in an empty one.
int find_text(std::string_view hay, std::string_view needle);
inline int find_char(std::string_view hay, char c) {
    const auto p = hay.find(c);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}
inline bool contains(std::string_view hay, std::string_view needle) {
    return find_text(hay, needle) != 0;
}

// The part of `s` that starts at 1-based position `start` and is `count`
// characters long. A start before the first character starts at the first
// character; a negative count gives the empty text; the part ends at the end
// of the text.
std::string_view part_text(std::string_view s, int start, int count);

// A text as a number: optional leading blanks, an optional sign, then decimal
// digits (or "$" and hexadecimal digits) to the end of the text, within the
// signed 32-bit range. Anything else is not a number.
std::optional<std::int32_t> text_as_number(std::string_view s);

// A text of decimal digits alone, at most `max_digits` of them (18 at most,
// so that any such text fits), as a number; none for any other text, the
// empty one included. For the values of options.
constexpr std::optional<std::int64_t> decimal_number(std::string_view text,
                                                     std::size_t max_digits) {
    if (text.empty() || text.size() > max_digits || max_digits > 18)
        return std::nullopt;
    std::int64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// ASCII upper case: a to z become A to Z, every other character stays.
constexpr char upper_ascii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// ASCII lower case: A to Z become a to z, every other character stays.
constexpr char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Every character a to z replaced by its capital; all others unchanged.
template <std::size_t N>
fixed_text<N> upper_text(const fixed_text<N>& s) {
    fixed_text<N> out = s;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = upper_ascii(out[i]);
    return out;
}

// Removes the blanks (code 32 only) at both ends.
template <std::size_t N>
void trim_text(fixed_text<N>& s) {
    std::size_t lead = 0;
    while (lead < s.size() && s[lead] == ' ')
        ++lead;
    s.erase_front(lead);
    std::size_t n = s.size();
    while (n != 0 && s[n - 1] == ' ')
        --n;
    s.truncate(n);
}
inline std::string_view trim_view(std::string_view s) {
    std::size_t first = 0;
    while (first < s.size() && s[first] == ' ')
        ++first;
    std::size_t end = s.size();
    while (end > first && s[end - 1] == ' ')
        --end;
    return s.substr(first, end - first);
}

}  // namespace konvert
