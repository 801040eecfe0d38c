// Finding the files of a database by name, and opening them.
#include "dump/g30_files.h"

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
    for (std::size_t i = 0; i < end.size(); ++i) {
        const char c =
            end[i] >= 'a' && end[i] <= 'z' ? static_cast<char>(end[i] - 'a' + 'A') : end[i];
        if (c != extension[i])
            return false;
    }
    return true;
}

// The database's files as konvert names them from the name it was given:
// everything from the first "." of the last path component cut, the bare
// name upper-cased (letters a to z), the directory kept as written.
g30_names konvert_names(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    const std::size_t bare  = slash == std::string_view::npos ? 0 : slash + 1;
    std::string base(name.substr(0, name.find('.', bare)));
    for (std::size_t i = bare; i < base.size(); ++i)
        if (base[i] >= 'a' && base[i] <= 'z')
            base[i] = static_cast<char>(base[i] - 'a' + 'A');
    return {with_extension(base, ".I30"), with_extension(base, ".G30")};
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
    const std::size_t bare = base.rfind('/') == std::string::npos ? 0 : base.rfind('/') + 1;
    std::string upper      = base;
    for (std::size_t i = bare; i < upper.size(); ++i)
        if (upper[i] >= 'a' && upper[i] <= 'z')
            upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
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
