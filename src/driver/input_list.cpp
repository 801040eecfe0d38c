// Expanding the inputs of a run of several.
#include "driver/input_list.h"

#include <algorithm>
#include <cerrno>

#include "base/text_rules.h"
#include "files/file_names.h"
#include "files/input_open.h"
#include "platform/os_file.h"

namespace konvert {

namespace {

// Works on a copy, so the caller's text keeps its case.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = lower_ascii(c);
    return out;
}

// Adds the PGN files of `dir` to `inputs`; false at the first that cannot be
// read.
bool add_directory(const std::string& dir, bool recursive, std::vector<std::string>& inputs,
                   input_problem& problem) {
    std::vector<directory_entry> entries;
    if (const int error = list_directory(dir, entries); error != 0) {
        problem = {dir, error, false};
        return false;
    }
    // Sorting by name makes the order of inputs independent of the order the listing comes in.
    // Subdirectories sort among the files by their bare name: with "a.pgn", "b" and "c.pgn", the
    // games of b come between the other two.
    std::sort(entries.begin(), entries.end(),
              [](const directory_entry& a, const directory_entry& b) { return a.name < b.name; });
    // The root "/" stays "/" and does not become "//".
    const std::string prefix = dir.ends_with('/') ? dir : dir + "/";
    for (const directory_entry& entry : entries) {
        const std::string path = prefix + entry.name;
        if (entry.directory) {
            // A subdirectory without PGN files is no failure here; only expand_inputs tests for an
            // empty result, and for the whole tree under a given name.
            if (recursive && !add_directory(path, recursive, inputs, problem))
                return false;
            continue;
        }
        if (!is_pgn_file_name(entry.name))
            continue;
        // Trying each file now reports an unreadable one during the expansion, not in the middle
        // of the run.
        if (const int error = file_open_error(path); error != 0) {
            problem = {path, error, false};
            return false;
        }
        inputs.push_back(path);
    }
    return true;
}

}  // namespace

bool is_pgn_file_name(std::string_view name) {
    const std::string n = lower(name);
    // The size test asks for something in front of the ending: "a.pgn" passes, a file named just
    // ".pgn" does not.
    for (const std::string_view tail :
         {".pgn", ".pgn.gz", ".pgn.zst", ".pgn.xz", ".pgn.bz2", ".zip", ".7z", ".tar", ".tgz"})
        if (n.ends_with(tail) && n.size() > tail.size())
            return true;
    // Accepts a tar with any further ending: "games.tar.gz" has ".tar." at 5 and passes, ".tar.gz"
    // has it at 0 and does not. A "/" behind it means that the match lies in a directory's name.
    const auto tar = n.rfind(".tar.");
    return tar != std::string::npos && tar > 0 && n.find('/', tar) == std::string::npos;
}

bool expand_inputs(const std::vector<std::string>& names, bool recursive,
                   std::vector<std::string>& inputs, input_problem& problem) {
    inputs.clear();
    for (const std::string& given : names) {
        if (given == standard_input_name) {
            inputs.push_back(given);
            continue;
        }
        if (is_directory(given)) {
            // Earlier names may have filled `inputs` already, so only growth beyond this count
            // shows that the directory gave a file.
            const std::size_t before = inputs.size();
            if (!add_directory(given, recursive, inputs, problem))
                return false;
            if (inputs.size() == before) {
                problem = {given, 0, true};
                return false;
            }
            continue;
        }
        // A pipe or a character device (/dev/stdin) is read as a stream, as
        // standard input is; it is not opened here, only once, to be read.
        if (is_stream_file(given)) {
            if (const int error = stream_access_error(given); error != 0) {
                problem = {given, error, false};
                return false;
            }
            inputs.push_back(given);
            continue;
        }
        std::string name = given;
        if (!file_exists(name)) {
            strip_extension(name);
            name.append(".pgn");
        }
        // From here on the name tried counts, so `problem` may show the ".pgn" name and not the
        // one given.
        if (const int error = file_open_error(name); error != 0) {
            problem = {name, error, false};
            return false;
        }
        inputs.push_back(name);
    }
    return true;
}

}  // namespace konvert
