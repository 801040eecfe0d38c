// The file-name helpers.
#include "files/file_names.h"

#include "base/text_rules.h"
#include "platform/os_file.h"

namespace konvert {

void strip_extension(std::string& name) {
    const auto slash = name.rfind('/');
    // For "../x/new.pgn" the last slash is at 4, so the search for a dot starts at 5 and finds the
    // one at 8, leaving "../x/new"; the dots at 0 and 1 are not looked at.
    const auto start = slash == std::string::npos ? 0 : slash + 1;
    const auto dot   = name.find('.', start);
    if (dot != std::string::npos)
        name.erase(dot);
}

void upper_bare_name(std::string& name) {
    const auto slash = name.rfind('/');
    for (auto i = slash == std::string::npos ? 0 : slash + 1; i < name.size(); ++i)
        name[i] = upper_ascii(name[i]);
}

std::string database_stem(std::string_view name) {
    std::string stem(name);
    strip_extension(stem);
    upper_bare_name(stem);
    return stem;
}

void split_path(std::string& name, std::string& dir) {
    const auto slash = name.rfind('/');
    if (slash != std::string::npos) {
        // Copied before the erase below takes these characters out of `name`. A name ending in
        // "/", such as "games/", leaves the bare name empty.
        dir = name.substr(0, slash + 1);
        name.erase(0, slash + 1);
    } else {
        dir = current_directory();
    }
    upper_bare_name(name);
}

bool would_replace(const std::string& input, const std::string& output) {
    return same_file(input, output) || input == output;
}

}  // namespace konvert
