// The file-name helpers.
#include "driver/file_names.h"

#include "platform/os_file.h"

namespace konvert {

// Cuts, splits and compares file names as plain strings, with '/' as the separator; "a.b/c.d.pgn"
// loses everything from the first dot after the last slash and becomes "a.b/c".
void strip_extension(std::string& name) {
    const auto slash = name.rfind('/');
    const auto start = slash == std::string::npos ? 0 : slash + 1;
    const auto dot   = name.find('.', start);
    if (dot != std::string::npos)
        name.erase(dot);
}

void split_path(std::string& name, std::string& dir) {
    const auto slash = name.rfind('/');
    if (slash != std::string::npos) {
        dir = name.substr(0, slash + 1);
        name.erase(0, slash + 1);
    } else {
        dir = current_directory();
    }
    // Only the name is upper-cased, never dir, and only in its ASCII letters.
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

bool would_replace(const std::string& input, const std::string& output) {
    return same_file(input, output) || input == output;
}

}  // namespace konvert
