// The shared text rules.
#include "base/text_rules.h"

namespace konvert {

// Searches, slices and parses text views without allocating. The functions share no state, and a
// slice points into the caller's characters, so it is valid only as long as they are.
int find_text(std::string_view hay, std::string_view needle) {
    // An empty needle would otherwise be found at offset 0 here and give 1.
    if (hay.empty())
        return 0;
    const auto p = hay.find(needle);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

std::string_view part_text(std::string_view s, int start, int count) {
    if (count <= 0)
        return {};
    long first = start - 1L;
    // Taken before the start is clamped, so positions before the text use up the count: start -1,
    // count 4 gives first -2, last 2, hence two characters.
    long last  = first + count;  // one past the end of the part
    if (first < 0)
        first = 0;
    if (last > static_cast<long>(s.size()))
        last = static_cast<long>(s.size());
    if (first >= last)
        return {};
    return s.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first));
}

std::optional<std::int32_t> text_as_number(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    }
    // Rejects empty or blank text and a lone sign or "$", which would otherwise read as 0.
    if (i == s.size())
        return std::nullopt;
    // Accumulate the magnitude; -2^31 is in range, +2^31 is not.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t value       = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        // Checking after every digit keeps the 64-bit value from overflowing, however long the
        // text.
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace konvert
