// Reading the command line.
#include "driver/options.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/text_rules.h"

namespace konvert {

namespace {

// The value of a jobs option: decimal digits only, 0 to max_jobs.
bool parse_jobs(std::string_view text, int& jobs) {
    const std::optional<std::int64_t> value = decimal_number(text, 4);
    // No value and a value above the limit are refused alike, and `jobs` then keeps what it had:
    // "256" is taken, "257" is not.
    if (!value || *value > max_jobs)
        return false;
    jobs = static_cast<int>(*value);
    return true;
}

// Takes in `value`, the value of a jobs option (none when the option ends the
// command line); a bad one makes the run a usage error that names `given`,
// the argument or arguments as written.
void take_jobs(run_options& options, std::string_view given, const std::string* value) {
    if (value != nullptr && parse_jobs(*value, options.jobs))
        return;
    // The action is set before the look at `problem`, so a second bad option still counts as a
    // usage error while the message stays that of the first one.
    options.action = run_action::usage_error;
    if (!options.problem.empty())
        return;
    // `given` may view a string that lives only for the duration of the call, such as "-j x"
    // joined by parse_arguments, so its text is copied into the options here.
    options.problem.assign(given);
    if (value == nullptr)
        options.problem.append(": needs the number of jobs");
    else
        options.problem.append(": the number of jobs must be a whole number from 0 to "
                               + std::to_string(max_jobs));
}

// Takes the file name of a file option; none, or an empty one, makes the run
// a usage error.
void take_file(run_options& options, std::string_view option, const std::string* value,
               std::string& name) {
    // An empty value, as "--report=" gives, is treated like a missing one, because an empty
    // report_name or rejects_name means that the file was not asked for. When the option is
    // repeated, the last name stands.
    if (value != nullptr && !value->empty()) {
        name = *value;
        return;
    }
    options.action = run_action::usage_error;
    if (options.problem.empty())
        options.problem = std::string(option) + ": needs a file name";
}

// The value of --volume-size: decimal digits only, within the volume limits.
void take_volume_size(run_options& options, std::string_view given, const std::string* value) {
    // A missing value and one that is no decimal number both end as nullopt, so the single test
    // below and its one message cover both, unlike take_jobs, which words them apart.
    const std::optional<std::int64_t> size =
        value != nullptr ? decimal_number(*value, 10) : std::nullopt;
    // Both limits are themselves allowed: 1024 and 2147483647 are taken, 1023 and 2147483648 are
    // refused and leave volume_size as it was.
    if (size && *size >= min_volume_size && *size <= max_volume_size) {
        options.volume_size = *size;
        return;
    }
    options.action = run_action::usage_error;
    if (!options.problem.empty())
        return;
    options.problem.assign(given);
    options.problem.append(": the volume size must be a number of bytes from "
                           + std::to_string(min_volume_size) + " to "
                           + std::to_string(max_volume_size));
}

// Serves the errors whose message is ready made: -o without a name, and the checks of the names.
// Like the take_ functions it keeps the first problem, so the user is told of the leftmost bad
// argument.
void refuse(run_options& options, std::string problem) {
    options.action = run_action::usage_error;
    if (options.problem.empty())
        options.problem = std::move(problem);
}

// The names of a conversion: with -o, the database's and at least one
// input; else the PGN file's and the database's at most, and the database's
// given with standard input.
void check_names(run_options& options) {
    // `has_output` is tested and not the name itself, because "--output=" sets the flag with an
    // empty name; that must be reported as a missing database and not be taken for a run without
    // -o.
    if (options.has_output) {
        if (options.output.empty())
            refuse(options, "-o: needs the name of the database");
        else if (options.names.empty())
            refuse(options, "-o " + options.output + ": needs at least one input to convert");
    } else if (options.names.size() > 2) {
        // The third name is the first one too many, so for "a b c" the message starts with "c". No
        // names at all pass this check; the usage text says that both are then asked for.
        refuse(options, options.names[2]
                            + ": too many names; several inputs go into one database with"
                              " -o DATABASE INPUT...");
    } else if (options.names.size() == 1 && options.names[0] == "-") {
        // Only a lone "-" is refused: the database is otherwise named after the PGN file, and
        // standard input has no name to take. "- games" has two names and passes.
        refuse(options,
               "-: standard input needs the database name"
               " (konvert - DATABASE, or konvert -o DATABASE -)");
    }
}

}  // namespace

// Goes through the arguments once, from left to right. Each option branch ends in `continue`, so
// only names reach the push_back at the bottom; a new branch must do the same or its option is
// also stored as a name. An error does not end the loop: later options are still taken in, but the
// action stays usage_error and the first message stays.
run_options parse_arguments(const std::vector<std::string>& args) {
    run_options options;
    bool names_only = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!names_only) {
            // The first "--" is dropped and switches all the option tests off; a second one is
            // then an ordinary name, as is "-h" after it.
            if (arg == "--") {
                names_only = true;
                continue;
            }
            if (arg == "-j" || arg == "--jobs") {
                if (i + 1 == args.size()) {
                    take_jobs(options, arg, nullptr);
                    continue;
                }
                // The next argument is the value whatever it looks like: "-j -q" does not set
                // quiet but is reported as a bad number of jobs, "-j -q: ...".
                ++i;
                take_jobs(options, arg + " " + args[i], &args[i]);
                continue;
            }
            // This test must stay behind the exact "-j" above, which it would also match; there
            // the value is the next argument, here it is the rest of this one.
            if (arg.starts_with("--jobs=") || arg.starts_with("-j")) {
                // The second character tells the two spellings apart: "-j8" has 'j' there and
                // drops 2 characters, "--jobs=8" has '-' and drops 7; both leave "8".
                const std::string value = arg.substr(arg[1] == 'j' ? 2 : 7);
                take_jobs(options, arg, &value);
                continue;
            }
            if (arg == "--report" || arg == "--rejects") {
                std::string& name = arg == "--report" ? options.report_name : options.rejects_name;
                // Only the chosen arm of the conditional runs, so `i` moves on only when there is
                // a value to take. `arg` still refers to the option afterwards, so the message
                // names the right argument.
                take_file(options, arg, i + 1 == args.size() ? nullptr : &args[++i], name);
                continue;
            }
            if (arg.starts_with("--report=") || arg.starts_with("--rejects=")) {
                const bool report       = arg.starts_with("--report=");
                const std::string value = arg.substr(report ? 9 : 10);
                // The value starts behind the "=", at 9 or 10, while the name for the message
                // stops before it, at 8 or 9: "--report=x" gives "--report" and "x".
                take_file(options, arg.substr(0, report ? 8 : 9), &value,
                          report ? options.report_name : options.rejects_name);
                continue;
            }
            // Only these two spellings count; another value, such as "--unique=year", falls
            // through to the unknown option below. If both are given, the later one decides
            // `unique_by`.
            if (arg == "--unique" || arg == "--unique=moves") {
                options.unique    = true;
                options.unique_by = arg == "--unique" ? key_fields::game : key_fields::moves;
                continue;
            }
            if (arg == "--append" || arg == "-a") {
                options.append = true;
                continue;
            }
            if (arg == "--sync") {
                options.sync = true;
                continue;
            }
            if (arg == "--volume-size") {
                if (i + 1 == args.size()) {
                    take_volume_size(options, arg, nullptr);
                    continue;
                }
                ++i;
                // The option and its value are joined for the message only; the number is parsed
                // from the argument alone.
                take_volume_size(options, arg + " " + args[i], &args[i]);
                continue;
            }
            if (arg.starts_with("--volume-size=")) {
                const std::string value = arg.substr(14);
                take_volume_size(options, arg, &value);
                continue;
            }
            if (arg == "-o" || arg == "--output") {
                if (i + 1 == args.size()) {
                    refuse(options, arg + ": needs the name of the database");
                    continue;
                }
                // An empty name is let through here and refused by check_names at the end. A
                // repeated -o replaces the earlier database.
                options.output     = args[++i];
                options.has_output = true;
                continue;
            }
            if (arg.starts_with("--output=") || (arg.starts_with("-o") && arg.size() > 2)) {
                options.output     = arg.substr(arg[1] == 'o' ? 2 : 9);
                options.has_output = true;
                continue;
            }
            if (arg == "-q" || arg == "--quiet") {
                options.quiet = true;
                continue;
            }
            if (arg == "-r" || arg == "--recursive") {
                options.recursive = true;
                continue;
            }
            if (arg == "--help" || arg == "-h") {
                // Help replaces a version request but not an error. A bad option further on still
                // turns the run into a usage error, so "--help --nope" does not end as help.
                if (options.action != run_action::usage_error)
                    options.action = run_action::help;
                continue;
            }
            if (arg == "--version") {
                // The version is taken only while nothing else has been asked for, so "--version
                // --help" and "--help --version" both end as help.
                if (options.action == run_action::convert)
                    options.action = run_action::version;
                continue;
            }
            // Anything else that looks like an option is refused rather than
            // taken as a file name; "-" alone is a name.
            if (arg.size() > 1 && arg[0] == '-') {
                options.action = run_action::usage_error;
                if (options.problem.empty())
                    options.problem = arg + ": unknown option (a file name that starts with "
                                            "\"-\" goes after \"--\")";
                continue;
            }
        }
        options.names.push_back(arg);
    }
    // The names can be judged only after the loop, since -o may follow them: "a b c -o db" is
    // valid. Help and version runs skip the check, so surplus names do not hinder them, and an
    // earlier usage error keeps its own message.
    if (options.action == run_action::convert)
        check_names(options);
    return options;
}

std::string_view banner_line() {
    return "KONVERT 1.0.0 - converts PGN chess games into a new G30 database";
}

// The figures in this text are typed in by hand: 2147483647 repeats max_volume_size, and "-j 0
// (the default)" repeats the initial value of `jobs`. A change to either in options.h must be made
// here too.
std::string_view usage_text() {
    return "Usage: konvert [OPTION...] [PGN-FILE [DATABASE]]\n"
           "       konvert [OPTION...] -o DATABASE INPUT...\n"
           "       konvert [-a] [--sync] [--volume-size BYTES] PGN-FILE [DATABASE]\n"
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
           "file (PGN-FILE with the extension \".log\"); so are games from a set-up position\n"
           "(SetUp \"1\", a FEN tag) or of another variant, unplayed. Lines that start with\n"
           "\"%\" are skipped. Without names on the command line, both names are asked for.\n"
           "A key press on the terminal (or Ctrl-C) stops the run after the current game;\n"
           "the database then holds the games before it.\n"
           "\n"
           "PGN-FILE \"-\" reads standard input. Inputs may be compressed (gzip, zstd, xz,\n"
           "bzip2) or archives (zip, 7z, tar), told by their first bytes; an archive's\n"
           "members named *.pgn are converted in archive order. With -o, every INPUT (a\n"
           "file, an archive, \"-\", a pipe or device such as <(zstdcat x.pgn.zst), or a\n"
           "directory of PGN files, sorted by name) goes into the one DATABASE, and the\n"
           "log lies beside the database.\n"
           "\n"
           "Options:\n"
           "  -j, --jobs N   convert on N worker threads; -j 1 works on one thread,\n"
           "                 -j 0 (the default) on as many as the machine has\n"
           "                 processors (a file of at most 256 KiB on one). The\n"
           "                 output is the same for every N.\n"
           "      --report FILE\n"
           "                 write a report of the omitted games to FILE (JSON): for\n"
           "                 each its reason, input line, failing move and position\n"
           "      --rejects FILE\n"
           "                 write the original text of every omitted game to FILE\n"
           "                 (PGN), each behind a \"%\" line that gives its reason\n"
           "  -o, --output DATABASE  convert every INPUT into DATABASE\n"
           "  -r, --recursive  take the PGN files of subdirectories too\n"
           "  -q, --quiet    write no progress line\n"
           "  -a, --append   add the games at the end of the existing DATABASE (checked\n"
           "                 first); without one, create it\n"
           "      --sync     make the database durable on disk before the run ends\n"
           "      --volume-size BYTES\n"
           "                 the largest games file of one volume (at most 2147483647,\n"
           "                 the default); the run goes on in DATABASE-2, DATABASE-3 ...\n"
           "      --unique   write only the first copy of each game (the same moves,\n"
           "                 players and year); later copies count as omitted.\n"
           "                 --unique=moves: the first of games with the same moves\n"
           "  -h, --help     print this text and exit\n"
           "      --version  print the version line and exit\n"
           "      --         take every later argument as a file name\n"
           "\n"
           "Exit codes:\n"
           "  0    done: all games read, or stopped by a key press (omitted games count\n"
           "       as success)\n"
           "  64   a bad command line: an unknown option, an option without its value,\n"
           "       names that do not go together\n"
           "  65   the database to append to is damaged or needs repair\n"
           "  66   the PGN file does not exist\n"
           "  69   an input needs libarchive, which cannot be loaded\n"
           "  73   the PGN file could not be opened, or an output file not created\n"
           "  74   a read or write failed during the run (a damaged compressed input\n"
           "       included)\n"
           "  75   another program is writing the database\n"
           "  77   an output file would replace the PGN file\n"
           "  129, 130, 131, 143\n"
           "       stopped by SIGHUP, SIGINT (Ctrl-C), SIGQUIT or SIGTERM\n"
           "  other\n"
           "       standard input or output, the log, the report or the rejects failed:\n"
           "       the system's error number (125 when it is one of the codes above or\n"
           "       above 124)\n";
}

}  // namespace konvert
