// The g30dump command line: its options, the usage and version texts, and
// the hand-over to the pass over the database.
#include "dump/g30_dump.h"

#include <optional>
#include <string_view>

#include "base/text_rules.h"
#include "dump/g30_dump_run.h"
#include "dump/g30_files.h"
#include "dump/g30_repair.h"
#include "platform/os_file.h"
#include "platform/os_thread.h"

namespace konvert {

namespace {

// Turns the arguments into one dump_options value and hands it to the pass, the repair, or a plain
// write of the texts below. Parsing finishes before any database is touched: helpers check each
// value, and the first mistake turns the action into a usage error that no later argument can
// undo. A single database then goes straight to dump_database, while several go through
// dump_sequence, which shifts the selected game numbers for each one and merges the exit codes.
// All output goes to the two descriptors the caller passes in.
constexpr std::string_view usage =
    "Usage: g30dump [OPTIONS] DATABASE...\n"
    "       g30dump --help | --version\n"
    "\n"
    "Reads the G30 database DATABASE (the files DATABASE.I30 and DATABASE.G30; the\n"
    "name may be given with either extension), checks its structure and writes its\n"
    "games to standard output. Problems are reported on standard error with the\n"
    "game's number and the byte where they lie; a game with a problem is not written.\n"
    "Several databases (the volumes of one run: NAME NAME-2 NAME-3 ...) are read as\n"
    "one sequence of games, numbered from the first game of the first.\n"
    "\n"
    "Options:\n"
    "  --format pgn    PGN in export format, which konvert reads back into the same\n"
    "                  database (the default)\n"
    "  --format uci    one line per game: the moves as coordinate moves (e2e4, e7e8q)\n"
    "  --format json   one line per game: a JSON object with the header and the moves\n"
    "  --game N        only game N (counted from 1)\n"
    "  --games A-B     only games A to B; A- runs to the last game\n"
    "  --check         decode every game but write nothing except problems and a\n"
    "                  summary line\n"
    "  --repair        cut a database that a stopped run left back to its last\n"
    "                  complete game, in place, and say what was kept and dropped;\n"
    "                  damage that is not a torn end is listed and left as it is\n"
    "\n"
    "Finding games (the criteria combine; a game must meet all of them):\n"
    "  --player TEXT   White or Black holds TEXT, letters of either case alike;\n"
    "                  * stands for any characters, ? for any one character\n"
    "  --white TEXT, --black TEXT, --event TEXT   the same for one name or the event\n"
    "  --year A-B      the year from A to B (or one year A)\n"
    "  --elo MIN[-MAX] both ratings from MIN (to MAX)\n"
    "  --result R      1-0, 0-1, 1/2-1/2 or *\n"
    "  --title T       White or Black holds the title T: GM, IM, FM, NM, WGM, WIM\n"
    "                  or WFM\n"
    "  --plies A-B     from A to B half-moves\n"
    "  --fen FEN       the game reaches this board with this side to move, at any\n"
    "                  ply (castling and en passant fields are not compared)\n"
    "  --moves MOVES   the game begins with these moves (\"e4 e5 Nf3\" or \"e2e4 e7e5\")\n"
    "  --unique        only the first of games with the same moves, players and year;\n"
    "                  --unique=moves: the first of games with the same moves\n"
    "  --limit N       stop after N games\n"
    "  --count         print only the number of games found (not with --check)\n"
    "\n"
    "  -j, --jobs N    decode on N threads; 1 works on one thread, 0 (the default)\n"
    "                  on as many as the machine has processors. The output is the\n"
    "                  same for every N.\n"
    "  -h, --help      print this text and exit\n"
    "      --version   print the version line and exit\n"
    "\n"
    "Exit codes: 0 sound (or repaired), 1 problems found (or a selected game\n"
    "missing), 2 wrong command line, 66 a database file missing or unreadable,\n"
    "73 a file to repair cannot be written, 74 read or write error, 75 another\n"
    "program is writing the database.\n";

constexpr std::string_view version_line =
    "g30dump 1.0.0 - checks a G30 database and exports its games\n";

// Shared by --game, both ends of --games, --limit and, through thread_count, --jobs. Zero is
// refused here, so a caller that gives it a meaning must test for it first.
std::optional<std::int64_t> game_number(std::string_view text) {
    const std::optional<std::int64_t> n = decimal_number(text, 18);
    if (!n || *n < 1)
        return std::nullopt;
    return n;
}

// 0 (one thread per processor) to max_jobs.
std::optional<int> thread_count(std::string_view text) {
    // Tested before game_number, which refuses 0. Only the exact text "0" asks for one thread per
    // processor.
    if (text == "0")
        return 0;
    const std::optional<std::int64_t> n = game_number(text);
    if (!n || *n > max_jobs)
        return std::nullopt;
    // The value lies between 1 and max_jobs here, so the narrowing to int loses nothing.
    return static_cast<int>(*n);
}

// Splits at the first dash: "5-10" gives first 5 and last 10. A lone number without a dash is
// refused, and so is a range that runs backwards, such as "10-5". The options are changed only
// after both ends have passed, so a refused range leaves them as they were.
bool set_range(dump_options& options, std::string_view range) {
    const std::size_t dash = range.find('-');
    if (dash == std::string_view::npos)
        return false;
    const std::optional<std::int64_t> first = game_number(range.substr(0, dash));
    const std::string_view rest             = range.substr(dash + 1);
    const std::optional<std::int64_t> last  = rest.empty() ? options.last : game_number(rest);
    if (!first || !last || *last < *first)
        return false;
    options.first     = *first;
    options.last      = *last;
    options.selection = true;
    return true;
}

// The names match exactly, in lower case only; on any other name the format already set stays and
// false tells the caller to report it.
bool set_format(dump_options& options, std::string_view name) {
    if (name == "pgn")
        options.format = export_format::pgn;
    else if (name == "uci")
        options.format = export_format::uci;
    else if (name == "json")
        options.format = export_format::json;
    else
        return false;
    return true;
}

// Overrides whatever action was chosen before, help and version included, so "--help --bogus" ends
// as a usage error. The texts are copied into the options because the views may point at strings
// that do not outlive the call.
void usage_error(dump_options& options, std::string_view text, std::string_view arg) {
    if (options.action == dump_action::usage_error)
        return;  // the first error is the one reported
    options.action = dump_action::usage_error;
    options.error  = std::string(text) + std::string(arg);
}

// The exit code of a sequence: the first failure that is not a finding wins
// over problems found, which win over a sound database.
int worse(int so_far, int next) {
    // With the codes: 1 then 0 stays 1, 1 then 66 becomes 66, and 66 then 1 stays 66.
    if (so_far != dump_sound && so_far != dump_problems)
        return so_far;
    return next == dump_sound ? so_far : next;
}

// The games a database's index holds entries for, from its length alone.
std::int64_t games_in(const std::string& name) {
    // Four bytes per entry, with one entry more than there are games: a 12-byte index gives 12 / 4
    // - 1 = 2 games. An index that cannot be measured or is shorter than one entry counts as 0,
    // which also keeps the result from going negative.
    std::int64_t size = 0;
    if (os_file_size(g30_database_names(name).index, size) != 0 || size < 4)
        return 0;
    return size / 4 - 1;
}

// Several databases read as one sequence: each in turn, with the selection
// and the numbers written counted over all of them.
int dump_sequence(const dump_options& options, int workers, int out_fd, int err_fd) {
    // `base` is the number of games in the databases already passed, so a number in the sequence
    // minus `base` is the number inside the current database. With 100 and 50 games and --games
    // 90-120, the first database gets 90 to 120 and the second gets -10 to 20, which is then
    // raised to 1 to 20.
    int result        = dump_sound;
    std::int64_t base = 0;
    for (const std::string& database : options.databases) {
        const std::int64_t games = games_in(database);
        dump_options one         = options;
        one.database             = database;
        one.number_base          = base;
        // One database cannot tell whether a game it lacks is in another one, so the test for a
        // missing game waits until the whole sequence has been counted.
        one.report_missing       = false;
        one.first                = options.first - base;
        // The largest value means "to the end" and has to stay as it is; subtracting `base` would
        // turn it into an ordinary game number.
        one.last = options.last == std::numeric_limits<std::int64_t>::max() ? options.last
                                                                            : options.last - base;
        // A database all of whose games lie outside the selection is still
        // checked, and writes nothing.
        if (one.last < 1) {
            one.first = std::numeric_limits<std::int64_t>::max();
            one.last  = std::numeric_limits<std::int64_t>::max();
        }
        // The selection began in an earlier database, so here it starts at the first game.
        if (one.first < 1)
            one.first = 1;
        const int code = dump_database(one, workers, out_fd, err_fd);
        result         = worse(result, code);
        // A failure such as a missing file or a read error ends the sequence at once, and the
        // databases after it are not opened. Problems found in the games do not stop it.
        if (code != dump_sound && code != dump_problems)
            return result;
        // Counted from the index length taken before the pass, not from the games written, so
        // problems or filters in one database do not shift the numbers in the next.
        base += games;
    }
    // Reported only when the selection starts past the last game: with 150 games, --games 90-200
    // passes without a message, while --game 151 gives one. back() has an element because parsing
    // turns an empty list into a usage error.
    if (options.selection && options.first > base) {
        const std::string line = "g30dump: " + g30_database_names(options.databases.back()).index
                                 + ": no game " + std::to_string(options.first)
                                 + ", the databases hold " + std::to_string(base)
                                 + (base == 1 ? " game\n" : " games\n");
        os_file err{err_fd};
        std::size_t written = 0;
        // A failed write of the message is ignored; the exit code still tells that a game was
        // missing.
        static_cast<void>(os_write(err, line.data(), line.size(), written));
        result = worse(result, dump_problems);
    }
    return result;
}

// A pass or a repair needs a database; --count goes with a pass alone.
void check_databases(dump_options& options) {
    // Runs after all arguments are read, since names and options may come in any order. Help and
    // version need no database, and an error found earlier stays the one reported.
    const bool have_name = !options.databases.empty();
    if (have_name)
        options.database = options.databases.front();
    if (!have_name
        && (options.action == dump_action::dump || options.action == dump_action::check
            || options.action == dump_action::repair))
        usage_error(options, "no database named", "");
    if (options.count && options.action == dump_action::check)
        usage_error(options, "--count and --check do not go together", "");
}

}  // namespace

// The action depends on rank and not on order: a usage error beats help, help beats version,
// version beats repair, and repair beats check. So "--check --repair" and "--repair --check" both
// repair. Parsing goes on after an error, but the action and its message no longer change.
dump_options parse_dump_arguments(const std::vector<std::string>& args) {
    dump_options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Takes the value from "--limit=5" or from the argument after "--limit". In the second
        // form it moves `i` forward, so it may be called only once per option. The next argument
        // is taken whatever it looks like: "--limit --count" reads "--count" as the number and
        // fails. Nothing is returned only when the option is the last argument; "--limit=" gives
        // an empty value.
        const auto value           = [&](std::string_view option) -> std::optional<std::string> {
            if (arg.size() > option.size() && arg.substr(0, option.size()) == option
                && arg[option.size()] == '=')
                return std::string(arg.substr(option.size() + 1));
            if (i + 1 < args.size())
                return args[++i];
            return std::nullopt;
        };
        // Requiring the end or '=' right after the name keeps "--games" from matching "--game". It
        // only looks, and leaves `i` where it is.
        const auto is = [&](std::string_view option) {
            return arg == option
                   || (arg.size() > option.size() && arg.substr(0, option.size()) == option
                       && arg[option.size()] == '=');
        };
        if (arg == "--help" || arg == "-h") {
            if (options.action != dump_action::usage_error)
                options.action = dump_action::help;
        } else if (arg == "--version") {
            if (options.action == dump_action::dump || options.action == dump_action::check
                || options.action == dump_action::repair)
                options.action = dump_action::version;
        } else if (arg == "--check") {
            if (options.action == dump_action::dump)
                options.action = dump_action::check;
        } else if (arg == "--repair") {
            if (options.action == dump_action::dump || options.action == dump_action::check)
                options.action = dump_action::repair;
        } else if (is("--format")) {
            const std::optional<std::string> v = value("--format");
            // `arg` still views the option itself even after value() has moved on, so the message
            // shows the bad value, or the option when no value followed.
            if (!v || !set_format(options, *v))
                usage_error(options, "--format takes pgn, uci or json: ", v ? *v : arg);
        } else if (is("--games")) {
            const std::optional<std::string> v = value("--games");
            if (!v || !set_range(options, *v))
                usage_error(options,
                            "--games takes a range of game numbers A-B or A-: ", v ? *v : arg);
        } else if (is("--jobs") || arg == "-j") {
            // The short form takes its number only from the next argument; "-j4" and "-j=4" do not
            // match here and end as unknown options.
            const std::optional<std::string> v = value(arg == "-j" ? "-j" : "--jobs");
            const std::optional<int> n         = v ? thread_count(*v) : std::nullopt;
            if (n)
                options.jobs = *n;
            else
                usage_error(options,
                            "--jobs takes a number of threads from 0 to 64: ", v ? *v : arg);
        } else if (is_filter_option(arg.substr(0, arg.find('=')))) {
            const std::string option(arg.substr(0, arg.find('=')));
            const std::optional<std::string> v = value(option);
            std::string error;
            if (!v)
                error = option + " takes a value";
            else
                static_cast<void>(parse_filter_option(options.filter, option, *v, error));
            // The error text alone decides: the result of parse_filter_option is dropped, and an
            // empty text counts as success.
            if (!error.empty())
                usage_error(options, error, "");
        } else if (is("--fen") || is("--moves")) {
            const bool fen                     = is("--fen");
            const std::optional<std::string> v = value(fen ? "--fen" : "--moves");
            std::string error;
            if (!v)
                usage_error(options, fen ? "--fen takes a position in FEN" : "--moves takes moves",
                            "");
            else if (!(fen ? parse_fen(*v, options.search, error)
                           : parse_moves(*v, options.search, error)))
                usage_error(options, error, "");
        } else if (arg == "--unique" || arg == "--unique=moves") {
            // The argument after --unique is never taken as its value, so in "--unique moves" the
            // word "moves" becomes a database name. Any other "--unique=" form falls to the next
            // branch and is refused.
            options.unique    = true;
            options.unique_by = arg == "--unique" ? key_fields::game : key_fields::moves;
        } else if (is("--unique")) {
            usage_error(options, "--unique takes no value or =moves: ", arg);
        } else if (is("--limit")) {
            const std::optional<std::string> v = value("--limit");
            const std::optional<std::int64_t> n =
                v ? game_number(*v) : std::optional<std::int64_t>{};
            if (n)
                options.limit = *n;
            else
                usage_error(options, "--limit takes a number of games from 1: ", v ? *v : arg);
        } else if (arg == "--count") {
            options.count = true;
        } else if (is("--game")) {
            const std::optional<std::string> v = value("--game");
            const std::optional<std::int64_t> n =
                v ? game_number(*v) : std::optional<std::int64_t>{};
            if (n) {
                // One game is a range with equal ends; a later --game or --games replaces it.
                options.first     = *n;
                options.last      = *n;
                options.selection = true;
            } else {
                usage_error(options, "--game takes a game number from 1: ", v ? *v : arg);
            }
        } else if (arg == "--" && i + 1 < args.size()) {
            options.databases.push_back(args[++i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            usage_error(options, "unknown option: ", arg);
        } else {
            options.databases.push_back(std::string(arg));
        }
    }
    check_databases(options);
    return options;
}

int run_g30dump(const std::vector<std::string>& args, int out_fd, int err_fd) {
    const dump_options options = parse_dump_arguments(args);
    switch (options.action) {
        case dump_action::help:
        case dump_action::version: {
            // Requested output goes to standard output.
            os_file out{out_fd};
            const std::string_view text =
                options.action == dump_action::help ? usage : version_line;
            std::size_t written = 0;
            // The only failure possible here is the write itself, so a failed write gives the read
            // or write error code.
            return os_write(out, text.data(), text.size(), written) == 0 ? dump_sound
                                                                         : dump_io_error;
        }
        case dump_action::usage_error: {
            os_file err{err_fd};
            const std::string text = "g30dump: " + options.error + "\n" + std::string(usage);
            std::size_t written    = 0;
            // The result is ignored because the exit code is that of a wrong command line either
            // way.
            static_cast<void>(os_write(err, text.data(), text.size(), written));
            return dump_usage;
        }
        case dump_action::repair: {
            int result = dump_sound;
            // Unlike a dump of several databases, a repair goes on to the next one after a
            // failure; worse() keeps the first failure for the exit code.
            for (const std::string& database : options.databases)
                result = worse(result, repair_g30_database(database, out_fd, err_fd));
            return result;
        }
        case dump_action::dump:
        case dump_action::check:
            break;
    }
    // The main thread reads and writes; the workers decode. One job is the
    // main thread alone.
    const int jobs    = options.jobs == 0 ? processor_count() : options.jobs;
    // Zero workers means the calling thread does all the work, so one job, or a processor count of
    // 1 or less, starts none. Four jobs give four workers beside the main thread.
    const int workers = jobs <= 1 ? 0 : jobs;
    // A single database gets the options unchanged: its number base is 0 and it reports a missing
    // game itself.
    if (options.databases.size() == 1)
        return dump_database(options, workers, out_fd, err_fd);
    return dump_sequence(options, workers, out_fd, err_fd);
}

}  // namespace konvert
