// The g30dump run: the command line, then one pass over the database in
// which every game is checked, decoded when it is selected, and written out.
#include "g30/g30_dump.h"

#include <memory>
#include <optional>
#include <string_view>

#include "g30/g30_decoder.h"
#include "g30/g30_layout.h"
#include "g30/g30_reader.h"
#include "platform/os_file.h"

namespace konvert {

namespace {

// Turns argument strings into options, then either prints a text or walks the database. Parsing
// comes first and settles one action; help, version and usage errors end there, while dump and
// check hand the options to a run object. That object steps a reader through the index, asks it to
// load the selected games, decodes them into one reused game object and formats them into a
// buffered output. Problems go to a second buffer, and the first is flushed before each one so
// both streams keep game order. The counts gathered on the way decide the summary and the exit
// code.
constexpr std::string_view usage =
    "Usage: g30dump [OPTIONS] DATABASE\n"
    "       g30dump --help | --version\n"
    "\n"
    "Reads the G30 database DATABASE (the files DATABASE.I30 and DATABASE.G30; the\n"
    "name may be given with either extension), checks its structure and writes its\n"
    "games to standard output. Problems are reported on standard error with the\n"
    "game's number and the byte where they lie; a game with a problem is not written.\n"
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
    "  -h, --help      print this text and exit\n"
    "      --version   print the version line and exit\n"
    "\n"
    "Exit codes: 0 sound, 1 problems found (or a selected game missing), 2 wrong\n"
    "command line, 66 a database file missing or unreadable, 74 read or write error.\n";

constexpr std::string_view version_line =
    "g30dump 1.0.0 - checks a G30 database and exports its games\n";

// Accepts digits only, so a sign, a space or an empty text gives no number. The limit of 18 digits
// keeps the sum below 10^18, which fits in 64 bits, so the loop needs no overflow check. Leading
// zeros pass ("007" is 7), but 0 is refused because games count from 1.
std::optional<std::int64_t> game_number(std::string_view text) {
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::int64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < 1)
        return std::nullopt;
    return n;
}

// Splits at the first dash: "3-5" gives 3 and 5. "-5" fails on its empty left side, "3-5-7"
// because "5-7" is no number, and "5-3" because it runs backwards. The options are touched only
// after every test has passed, so a refused range leaves them as they were.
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

// The byte of the record where a decoding problem lies: the header byte for
// the problems of the four header bytes, else the byte where decoding stopped.
std::int64_t problem_byte(g30_status status, const g30_game& game) {
    // The result counts from the start of the record, so the caller adds the record's place in the
    // games file. Flag byte 1 is tested first and therefore wins when both flag bytes have a
    // reserved bit set. Elsewhere the bit offset is rounded down to its byte: bit 85 lies in byte
    // 10.
    switch (status) {
        case g30_status::too_short:
        case g30_status::no_record_mark:
            return 0;
        case g30_status::reserved_flags:
            return (game.flags1 & flags1_reserved) != 0 ? 1 : 2;
        default:
            return game.bit_offset / 8;
    }
}

void usage_error(dump_options& options, std::string_view text, std::string_view arg) {
    if (options.action == dump_action::usage_error)
        return;  // the first error is the one reported
    options.action = dump_action::usage_error;
    options.error  = std::string(text) + std::string(arg);
}

// Output through a buffer: written when a game might no longer fit, and at
// the end. After a failure nothing more is written.
class output {
  public:
    output(int fd, std::size_t capacity) : file_{fd}, text_(capacity) {}
    text_out& text() { return text_; }
    // Callers append a whole game without further checks, so room for the longest one must exist
    // beforehand. This relies on a capacity of at least max_game_text, since a flush can free no
    // more than that.
    bool make_room() { return text_.room() >= max_game_text || flush(); }
    // The first error sticks: later calls skip the write and keep returning false, so a caller may
    // test the result late and still learn of it. The text is cleared even on failure, which keeps
    // the buffer from filling up while the run winds down.
    bool flush() {
        std::size_t written = 0;
        if (error_ == 0 && text_.size() != 0)
            error_ = os_write(file_, text_.view().data(), text_.size(), written);
        text_.clear();
        return error_ == 0;
    }
    int error() const { return error_; }

  private:
    os_file file_;
    text_out text_;
    int error_ = 0;
};

// One pass over one database, driven by run(), which is meant to be called once because the
// counters start at zero only on construction. Both the structural problems of the reader and the
// decoding problems go through problem_start and problem_end, so they share one count and one line
// format.
class dump_run {
  public:
    // The shift binds before the OR, and an OR is never smaller than either operand, so the output
    // buffer holds at least 65536 characters and at least one game of the greatest length.
    // make_room depends on the second.
    dump_run(const dump_options& options, int out_fd, int err_fd)
        : options_(options),
          out_(out_fd, 1 << 16 | max_game_text),
          err_(err_fd, max_game_text),
          game_(std::make_unique<g30_game>()),
          san_(std::make_unique<san_moves>()) {}

    int run();

  private:
    void problem_start(const std::string& file, std::int64_t game, std::int64_t offset);
    void problem_end();
    void report(const g30_slot& slot);
    void failure(const std::string& file, int error);
    void write_game(std::int64_t number);

    // A reference, not a copy: the options must outlive the run.
    const dump_options& options_;
    g30_names names_;
    output out_;
    output err_;
    // Reused for every game. Decoding leaves old move texts behind moves_decoded, so entries past
    // that count may belong to an earlier game.
    std::unique_ptr<g30_game> game_;
    std::unique_ptr<san_moves> san_;
    san_writer san_writer_;
    std::int64_t games_    = 0;  // games in the index
    std::int64_t checked_  = 0;  // games decoded
    std::int64_t plies_    = 0;  // their half-moves
    std::int64_t problems_ = 0;
    // Set where a write fails deep inside the pass; the loop in run() looks at it before each step
    // and stops.
    bool output_failed_    = false;
};

// "g30dump: FILE: game G, byte B: " (without the game for a whole file).
void dump_run::problem_start(const std::string& file, std::int64_t game, std::int64_t offset) {
    // Counting here means each problem line raises the count exactly once, and a count above 0 is
    // what turns the exit code to dump_problems.
    ++problems_;
    // Problems come in the order of the games, after the games before them.
    if (!out_.flush())
        output_failed_ = true;
    text_out& t = err_.text();
    t.append("g30dump: ");
    t.append(file);
    t.append(": ");
    if (game != 0) {
        t.append("game ");
        t.append_number(game);
        t.append(", ");
    }
    t.append("byte ");
    t.append_number(offset);
    t.append(": ");
}

void dump_run::problem_end() {
    err_.text().push_back('\n');
    err_.flush();
}

void dump_run::report(const g30_slot& slot) {
    // The slot says which of the two files the offset refers to, and the line must name that same
    // file for the byte to make sense.
    problem_start(slot.in_index ? names_.index : names_.games, slot.game, slot.offset);
    text_out& t = err_.text();
    switch (slot.problem) {
        case g30_problem::none:
            break;
        case g30_problem::empty_index:
            t.append("the index holds no entry, not even the first");
            break;
        case g30_problem::partial_entry:
            t.append("the index ends inside an entry (");
            t.append_number(slot.value);
            t.append(" of its ");
            t.append_number(slot.limit);
            t.append(" bytes)");
            break;
        case g30_problem::first_entry:
            t.append("the first entry is ");
            t.append_number(slot.value);
            t.append(", not 0");
            break;
        case g30_problem::entry_order:
            t.append("the game's entry is ");
            t.append_number(slot.value);
            t.append(", below the entry before it (");
            t.append_number(slot.limit);
            t.push_back(')');
            break;
        case g30_problem::overlap:
            t.append("the game starts inside the games before it, which end at byte ");
            t.append_number(slot.limit);
            break;
        case g30_problem::past_end:
            t.append("the game ends at byte ");
            t.append_number(slot.value);
            t.append(", past the end of the games file (");
            t.append_number(slot.limit);
            t.append(" bytes)");
            break;
        case g30_problem::too_long:
            t.append("the game is ");
            t.append_number(slot.value);
            t.append(" bytes long; a record has at most ");
            t.append_number(slot.limit);
            break;
        case g30_problem::games_size:
            t.append("the last entry is ");
            t.append_number(slot.value);
            t.append(", but the games file holds ");
            t.append_number(slot.limit);
            t.append(" bytes");
            break;
    }
    problem_end();
}

void dump_run::failure(const std::string& file, int error) {
    // Games already formatted are still written before the message. If output itself is what
    // failed, this writes nothing and the error stays available.
    out_.flush();
    text_out& t = err_.text();
    t.append("g30dump: ");
    t.append(file);
    t.append(": ");
    t.append(error_text(error));
    t.push_back('\n');
    err_.flush();
}

void dump_run::write_game(std::int64_t number) {
    if (!out_.make_room()) {
        output_failed_ = true;
        return;
    }
    switch (options_.format) {
        case export_format::pgn:
            write_pgn_game(out_.text(), *game_, *san_);
            break;
        case export_format::uci:
            write_uci_game(out_.text(), *game_);
            break;
        case export_format::json:
            write_json_game(out_.text(), number, *game_, *san_);
            break;
    }
}

// Returns the exit code. An unopened database or a failed read or write ends the run at once,
// whereas problems in games are reported and the pass goes on to the next step.
int dump_run::run() {
    names_ = g30_database_names(options_.database);
    g30_reader reader;
    if (const int e = reader.open(names_); e != 0) {
        failure(reader.failed_file(), e);
        return dump_no_file;
    }
    const bool writing = options_.action == dump_action::dump;
    g30_slot slot;
    for (;;) {
        if (output_failed_)
            break;
        // games_ still holds the previous game's number, so the coming game is games_ + 1. With a
        // selection of 3 to 5, loading starts when games_ is 2 and stops when it is 5. Games
        // outside the range are still stepped over, so their structural problems are reported and
        // the total is complete.
        const bool load     = games_ + 1 >= options_.first && games_ + 1 <= options_.last;
        const g30_step step = reader.next(slot, load);
        if (step == g30_step::end)
            break;
        if (step == g30_step::failed) {
            failure(reader.failed_file(), reader.error());
            return dump_io_error;
        }
        if (step == g30_step::problem) {
            report(slot);
            continue;
        }
        // Updated before the problem test, so a game with a faulty entry still counts and the next
        // one gets the right number.
        games_ = slot.game;
        if (slot.problem != g30_problem::none) {
            report(slot);
            continue;
        }
        if (!load)
            continue;
        // Counts each decoding attempt, including those that end in a problem; the half-moves
        // below are added for sound games only.
        ++checked_;
        // Only the moves as SAN need the positions of the game.
        san_recorder recorder(san_writer_, *san_);
        const g30_status status = decode_g30_record(
            slot.bytes, *game_,
            writing && options_.format != export_format::uci ? &recorder : nullptr);
        if (status != g30_status::ok) {
            // Converts the place in the record to a place in the file: a record at byte 1000 with
            // decoding stopped at bit 85 is reported as byte 1010.
            problem_start(names_.games, slot.game, slot.start + problem_byte(status, *game_));
            err_.text().append(g30_status_text(status));
            problem_end();
            continue;
        }
        plies_ += game_->moves_decoded;
        if (writing)
            write_game(slot.game);
    }
    // The last games may still sit in the buffer, so success is known only after this flush.
    if (output_failed_ || !out_.flush()) {
        failure("standard output", out_.error());
        return dump_io_error;
    }
    bool missing = false;
    // Only a start past the last game counts as missing. In a database of 5 games, 3-9 writes
    // games 3 to 5 without complaint, while 7-9 is reported with number 7.
    if (options_.selection && options_.first > games_) {
        missing     = true;
        text_out& t = err_.text();
        t.append("g30dump: ");
        t.append(names_.index);
        t.append(": no game ");
        t.append_number(options_.first);
        t.append(", the database holds ");
        t.append_number(games_);
        t.append(games_ == 1 ? " game\n" : " games\n");
        err_.flush();
    }
    if (options_.action == dump_action::check) {
        text_out& t = out_.text();
        t.append(names_.games);
        t.append(": ");
        t.append_number(checked_);
        t.append(checked_ == 1 ? " game checked, " : " games checked, ");
        t.append_number(plies_);
        t.append(" half-moves, ");
        t.append_number(problems_);
        t.append(problems_ == 1 ? " problem\n" : " problems\n");
        if (!out_.flush()) {
            failure("standard output", out_.error());
            return dump_io_error;
        }
    }
    // The comparison and the || bind before the ?:, so either condition alone gives dump_problems.
    return problems_ != 0 || missing ? dump_problems : dump_sound;
}

}  // namespace

dump_options parse_dump_arguments(const std::vector<std::string>& args) {
    dump_options options;
    bool have_name = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Takes the text behind "=" or, failing that, the next argument, and then moves i past it,
        // so it must be called once per option. "--format=" yields an empty text, not a missing
        // one. `arg` keeps naming the option itself after i has moved, which the error messages
        // use when no value is left.
        const auto value           = [&](std::string_view option) -> std::optional<std::string> {
            if (arg.size() > option.size() && arg.substr(0, option.size()) == option
                && arg[option.size()] == '=')
                return std::string(arg.substr(option.size() + 1));
            if (i + 1 < args.size())
                return args[++i];
            return std::nullopt;
        };
        // The character after the name must be "=", so "--games=1-3" does not match "--game" and
        // the order of the two branches is free.
        const auto is = [&](std::string_view option) {
            return arg == option
                   || (arg.size() > option.size() && arg.substr(0, option.size()) == option
                       && arg[option.size()] == '=');
        };
        if (arg == "--help" || arg == "-h") {
            // The action has ranks: a usage error beats help, help beats version, version beats
            // check, and check beats dump. The order of the arguments therefore does not change
            // which one wins.
            if (options.action != dump_action::usage_error)
                options.action = dump_action::help;
        } else if (arg == "--version") {
            if (options.action == dump_action::dump || options.action == dump_action::check)
                options.action = dump_action::version;
        } else if (arg == "--check") {
            if (options.action == dump_action::dump)
                options.action = dump_action::check;
        } else if (is("--format")) {
            const std::optional<std::string> v = value("--format");
            if (!v || !set_format(options, *v))
                usage_error(options, "--format takes pgn, uci or json: ", v ? *v : arg);
        } else if (is("--games")) {
            const std::optional<std::string> v = value("--games");
            if (!v || !set_range(options, *v))
                usage_error(options,
                            "--games takes a range of game numbers A-B or A-: ", v ? *v : arg);
        } else if (is("--game")) {
            const std::optional<std::string> v = value("--game");
            const std::optional<std::int64_t> n =
                v ? game_number(*v) : std::optional<std::int64_t>{};
            if (n) {
                options.first     = *n;
                options.last      = *n;
                options.selection = true;
            } else {
                usage_error(options, "--game takes a game number from 1: ", v ? *v : arg);
            }
        } else if (arg == "--" && i + 1 < args.size() && !have_name) {
            // Only the one argument behind "--" is taken as the name, even if it starts with a
            // dash; later arguments are read as options again. A "--" at the end, or after a name,
            // falls through to the unknown option error.
            options.database = args[++i];
            have_name        = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            usage_error(options, "unknown option: ", arg);
        } else if (have_name) {
            usage_error(options, "more than one database: ", arg);
        } else {
            // A single "-" also lands here and is taken as a name, since the option test asks for
            // more than one character.
            options.database = arg;
            have_name        = true;
        }
    }
    // Help and version need no database, and an earlier usage error is already the one to report.
    if (!have_name && (options.action == dump_action::dump || options.action == dump_action::check))
        usage_error(options, "no database named", "");
    return options;
}

int run_g30dump(const std::vector<std::string>& args, int out_fd, int err_fd) {
    const dump_options options = parse_dump_arguments(args);
    switch (options.action) {
        case dump_action::help:
        case dump_action::version: {
            // Requested output goes to standard output.
            output out(out_fd, usage.size());
            out.text().append(options.action == dump_action::help ? usage : version_line);
            return out.flush() ? dump_sound : dump_io_error;
        }
        case dump_action::usage_error: {
            // The 16 spare characters cover the "g30dump: " prefix and the newline, 10 together.
            output err(err_fd, usage.size() + options.error.size() + 16);
            err.text().append("g30dump: ");
            err.text().append(options.error);
            err.text().append("\n");
            err.text().append(usage);
            err.flush();
            return dump_usage;
        }
        case dump_action::dump:
        case dump_action::check:
            break;
    }
    dump_run run(options, out_fd, err_fd);
    return run.run();
}

}  // namespace konvert
