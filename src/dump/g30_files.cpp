// Finding the files of a database by name, and opening them.
#include "dump/g30_files.h"

#include "base/text_rules.h"
#include "files/file_names.h"
#include "platform/os_file.h"

namespace konvert {

namespace {

std::string with_extension(std::string_view base, std::string_view extension) {
    std::string name(base);
    name.append(extension);
    return name;
}

bool has_extension(std::string_view name, std::string_view extension) {
    if (name.size() < extension.size())
        return false;
    const std::string_view end = name.substr(name.size() - extension.size());
    for (std::size_t i = 0; i < end.size(); ++i)
        if (upper_ascii(end[i]) != extension[i])
            return false;
    return true;
}

// The database's files as konvert names them from the name it was given.
g30_names konvert_names(std::string_view name) {
    const std::string stem = database_stem(name);
    return {with_extension(stem, ".I30"), with_extension(stem, ".G30")};
}

}  // namespace

g30_names g30_database_names(std::string_view name) {
    std::string base(name);
    if (has_extension(base, ".I30") || has_extension(base, ".G30"))
        base.resize(base.size() - 4);
    g30_names names{with_extension(base, ".I30"), with_extension(base, ".G30")};
    if (file_exists(names.index) || file_exists(names.games))
        return names;
    // The name exactly as konvert was given it ("out/My.Base" is out/MY.I30).
    if (const g30_names given = konvert_names(name);
        file_exists(given.index) || file_exists(given.games))
        return given;
    // konvert upper-cases the bare name (letters a to z) of the database.
    std::string upper = base;
    upper_bare_name(upper);
    g30_names upper_names{with_extension(upper, ".I30"), with_extension(upper, ".G30")};
    if (file_exists(upper_names.index) || file_exists(upper_names.games))
        return upper_names;
    return names;
}

int g30_files::open(const g30_names& names) {
    if (const int e = index.open(names.index); e != 0) {
        failed_file = names.index;
        return e;
    }
    if (const int e = games.open(names.games); e != 0) {
        failed_file = names.games;
        return e;
    }
    return 0;
}

}  // namespace konvert
