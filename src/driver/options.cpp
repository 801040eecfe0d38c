// Reading the command line.
#include "driver/options.h"

namespace konvert {

run_options parse_arguments(const std::vector<std::string>& args) {
    run_options options;
    bool names_only = false;
    for (const std::string& arg : args) {
        if (!names_only) {
            if (arg == "--") {
                names_only = true;
                continue;
            }
            if (arg == "--help" || arg == "-h") {
                options.action = run_action::help;
                continue;
            }
            if (arg == "--version") {
                if (options.action != run_action::help)
                    options.action = run_action::version;
                continue;
            }
        }
        if (options.names.size() < 2)
            options.names.push_back(arg);
    }
    return options;
}

std::string_view banner_line() {
    return "KONVERT 1.0.0 - converts PGN chess games into a new G30 database";
}

std::string_view usage_text() {
    return "Usage: konvert [PGN-FILE [DATABASE]]\n"
           "       konvert --help | --version\n"
           "\n"
           "Reads the chess games of PGN-FILE, checks every move on a board of its own and\n"
           "writes each game whose moves all play into a new G30 database: DATABASE.I30\n"
           "(the index) and DATABASE.G30 (the games). The bare database name is upper-cased;\n"
           "without a directory the database goes to the current directory. Without\n"
           "DATABASE it is named after PGN-FILE. A PGN-FILE that does not exist is tried\n"
           "again with its extension replaced by \".pgn\".\n"
           "\n"
           "Games that cannot be converted are omitted and listed in a log beside the PGN\n"
           "file (PGN-FILE with the extension \".log\"). Without names on the command line,\n"
           "both names are asked for. A key press on the terminal (or Ctrl-C) stops the\n"
           "run after the current game; the database then holds the games before it.\n"
           "\n"
           "Options:\n"
           "  -h, --help     print this text and exit\n"
           "      --version  print the version line and exit\n"
           "      --         take every later argument as a file name\n"
           "\n"
           "Exit codes: 0 done (omitted games and a key-press stop included), 66 PGN file\n"
           "missing, 73 a file could not be opened or created, 74 read or write error,\n"
           "77 a database or log file would replace the PGN file, 130/143 interrupted,\n"
           "otherwise the error number of a failed console or log output.\n";
}

}  // namespace konvert
