// The conversion run.
#include "driver/conversion_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>

#include "driver/database_open.h"
#include "driver/database_repair.h"
#include "files/file_names.h"
#include "driver/input_list.h"
#include "driver/input_run.h"
#include "driver/options.h"
#include "driver/run_state.h"
#include "files/archive_library.h"
#include "files/buffered_file.h"
#include "files/decoded_input.h"
#include "files/input_open.h"
#include "pgn/game_record.h"
#include "platform/console.h"
#include "platform/os_file.h"
#include "platform/signals.h"

namespace konvert {

namespace {

constexpr std::string_view syntax_line     = "SYNTAX: KONVERT source-file target-file";
constexpr std::string_view source_prompt   = "Type name of PGN-file:       ";
constexpr std::string_view target_prompt   = "Name of new database file:   ";
constexpr std::string_view missing_message = " Does not exist";
constexpr std::string_view open_message    = "IO-error while opening ";

// What the user named, completed.
struct run_names {
    std::string source;   // the PGN file of a run of one plain file
    std::string index;    // the database's .I30 file
    std::string games;    // the database's .G30 file
    std::string log;      // the log of omitted games
    std::string base;     // the database without its extension: directory and bare name
    std::string report;   // the report of omitted games, if asked for
    std::string rejects;  // the original text of the omitted games, if asked for
};

run_result runtime_error(console& con, std::string_view what, int error) {
    std::string text(what);
    text.append(": ");
    text.append(error_text(error));
    text.append(" (run-time error ");
    text.append(std::to_string(error));
    text.append(")");
    con.failure_line(text);
    return {exit_status::runtime_error, error};
}

run_result console_error(console& con) {
    return runtime_error(con, con.failed_stream(), con.error());
}

void failure_line(console& con, std::string_view file, int error) {
    std::string text(file);
    text.append(": ");
    text.append(error_text(error));
    con.failure_line(text);
}

// The line of the run's first failed transfer: in the reader's own words
// when it has them (a decompressor's reason).
void io_failure_line(console& con) {
    if (io_failure.reason.empty()) {
        failure_line(con, io_failure.file, io_failure.error);
        return;
    }
    con.failure_line(io_failure.file + ": " + io_failure.reason);
}

// The volumes of one database: NAME, then NAME-2, NAME-3 ... in the same
// directory, each a complete database of its own.
class database_volumes final : public volume_switch {
  public:
    database_volumes(std::string base, bool sync, line_sink& sink)
        : base_(std::move(base)), sync_(sync), sink_(sink) {}

    database_names names() const { return names_of(number_); }
    database_names names_at(int n) const { return names_of(n); }
    int number() const { return number_; }
    // The first volume to write: with `append` the last one that exists.
    void choose_first(bool append) {
        number_ = 1;
        while (append && database_exists(names_of(number_ + 1)))
            ++number_;
    }
    bool start_next_volume(database_files& db) override;
    // The volumes written by this run, for its last line.
    std::string written() const {
        std::string text;
        for (int n = first_; n <= number_; ++n) {
            text += text.empty() ? "" : ", ";
            text += volume_base(n);
        }
        return text;
    }
    bool several() const { return number_ > first_; }
    void mark_first() { first_ = number_; }

  private:
    std::string volume_base(int n) const {
        return n == 1 ? base_ : base_ + "-" + std::to_string(n);
    }
    database_names names_of(int n) const {
        return {volume_base(n) + ".I30", volume_base(n) + ".G30"};
    }

    std::string base_;
    bool sync_;
    line_sink& sink_;
    int number_ = 1;
    int first_  = 1;
};

void record_open_failure(const open_outcome& outcome) {
    if (io_failure.failed)
        return;
    io_failure.failed = true;
    io_failure.error  = outcome.error;
    io_failure.file   = outcome.file;
}

bool database_volumes::start_next_volume(database_files& db) {
    close_database(db, sync_);
    if (io_failure.failed)
        return false;
    ++number_;
    db.index_file             = buffered_file{};
    db.games_file             = buffered_file{};
    db.games_size             = 0;
    const database_names next = names();
    const open_outcome opened = create_database(db, next);
    if (opened.problem != open_problem::none) {
        // A volume that cannot be created ends the run as a failed write.
        record_open_failure(
            opened.problem == open_problem::file
                ? opened
                : open_outcome{open_problem::file, EWOULDBLOCK, opened.file, {}, false});
        return false;
    }
    buf_write_long(db.index_file, 0);
    sink_.write_line("  The games go on in a new volume: " + volume_base(number_));
    return true;
}

run_result open_failure_result(console& con, std::string_view named, const open_outcome& outcome) {
    con.write(open_message);
    con.write(named);
    con.line_end();
    switch (outcome.problem) {
        case open_problem::none:
        case open_problem::file:
            failure_line(con, outcome.file, outcome.error);
            return {exit_status::open_failed, outcome.error};
        case open_problem::locked:
            con.failure_line(outcome.file
                             + ": the database is being written by another program; try again "
                               "when it has finished");
            return {exit_status::locked, 0};
        case open_problem::damaged:
            con.failure_line(outcome.file + ": " + outcome.reason);
            return {exit_status::damaged, 0};
    }
    return {exit_status::open_failed, outcome.error};
}

// How the run writes its database: added to, made durable, in volumes.
struct database_plan {
    bool append              = false;
    bool sync                = false;
    std::int64_t volume_size = max_volume_size;
};

database_plan database_plan_of(const run_options& options) {
    return {options.append, options.sync, options.volume_size};
}

// The names of the inputs as the report shows them.
std::vector<std::string> shown_inputs(const run_plan& plan, const run_names& names,
                                      bool one_plain_file) {
    std::vector<std::string> shown;
    for (const std::string& input : plan.inputs)
        shown.push_back(display_name(input));
    if (one_plain_file)
        shown.push_back(names.source);
    return shown;
}

// Opens the database as the plan asks: created, or opened to append (with
// --unique after taking in the games already stored, in every volume). A
// report that could not be created or an input that could not be opened is
// the problem instead, and the database is left as it was.
open_outcome open_run_database(run_state& run, database_volumes& volumes, bool append,
                               bool reporting) {
    database_files& db = run.db;
    open_outcome opened;
    if (!reporting) {
        opened.problem = open_problem::file;
        opened.error   = run.report.error();
        opened.file    = run.report.failed_file();
    } else if (io_failure.failed) {
        opened.problem = open_problem::file;
        opened.error   = io_failure.error;
        opened.file    = io_failure.file;
    } else if (append) {
        // With --unique the games already stored count as first copies, in
        // every volume.
        for (int n = 1; db.unique != nullptr && n <= volumes.number(); ++n) {
            const database_names stored = volumes.names_at(n);
            if (!database_exists(stored))
                continue;
            if (const int e = learn_stored_games(*db.unique, stored); e != 0) {
                opened.problem = open_problem::file;
                opened.error   = e;
                opened.file    = stored.games;
                break;
            }
        }
        if (opened.problem == open_problem::none)
            opened = open_database_to_append(db, volumes.names());
    } else {
        opened = create_database(db, volumes.names());
    }
    return opened;
}

// The result of a run whose inputs are read and whose files are closed, as
// far as the reading, the database, the log and the console tell it (the
// report and the rejects come after), with the lines that tell a failure.
run_result end_of_run(console& con, run_state& run, database_volumes& volumes) {
    const database_files& db = run.db;
    run_result result;
    // A read of a pipe given up for a stop signal is the stop, not a failure.
    if (io_failure.failed && io_failure.error == EINTR && stop_signal() != 0)
        io_failure = io_failure_record{};
    if (io_failure.failed) {
        io_failure_line(con);
        // A decompressor library found missing only while reading (standard
        // input, a pipe, a tar inside zstd) has its own code, as before a run.
        result = {io_failure.error == ELIBACC ? exit_status::unavailable : exit_status::io_failed,
                  io_failure.error};
    }
    if (db.index_file.broken || db.games_file.broken) {
        const database_names current = volumes.names();
        const repair_outcome outcome = keep_complete_games(
            current.index, db.index_file.good_length, current.games, db.games_file.good_length);
        if (outcome.error != 0)
            failure_line(con, outcome.file, outcome.error);
    }
    if (volumes.several())
        run.sink.write_line("  Volumes written: " + volumes.written());
    if (run.log.failed()) {
        const run_result log_result = runtime_error(con, run.log.name(), run.log.error());
        if (result.status == exit_status::completed)
            result = log_result;
    }
    if (con.failed() || !con.flush()) {
        const run_result console_result = console_error(con);
        if (result.status == exit_status::completed)
            result = console_result;
    }
    if (result.status == exit_status::completed && stop_signal() != 0)
        result = {exit_status::interrupted, stop_signal()};
    return result;
}

// The run as the plans ask: the progress line, the copies' test, the
// database's first volume and the volumes' limit.
void set_up_run(run_state& run, database_volumes& volumes, const run_plan& plan,
                const database_plan& writing) {
    if (plan.quiet)
        run.progress.silence();
    if (plan.unique)
        run.db.unique = std::make_unique<record_copies>(plan.unique_by);
    volumes.choose_first(writing.append);
    volumes.mark_first();
    run.db.volume_limit = writing.volume_size;
    run.db.volumes      = &volumes;
}

// The report's closing lines: the counts, the exit code and the time taken.
void finish_report(run_state& run, std::chrono::steady_clock::time_point started,
                   const run_result& result) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    run.report.finish({run.counts.examined, run.db.games_written, run.counts.omitted,
                       process_exit_code(result), took.count()});
}

// Closes the rejects and the report after the run that ended with
// `result`, and returns the run's result: a report or rejects file that
// could not be written is a failed output, as the log is. The rejects are
// closed first, so that the report's exit code counts their failure too.
run_result close_report(console& con, run_state& run, std::chrono::steady_clock::time_point started,
                        run_result result) {
    run.report.close_rejects();
    if (run.report.error() != 0 && result.status == exit_status::completed)
        result = runtime_error(con, run.report.failed_file(), run.report.error());
    finish_report(run, started, result);
    if (run.report.error() != 0 && result.status == exit_status::completed)
        result = runtime_error(con, run.report.failed_file(), run.report.error());
    return result;
}

run_result convert(console& con, const run_names& names, const run_plan& plan,
                   const database_plan& writing) {
    const auto started = std::chrono::steady_clock::now();
    run_state run(con, names.log, names.report, names.rejects);
    database_volumes volumes(names.base, writing.sync, run.sink);
    set_up_run(run, volumes, plan, writing);
    database_files& db = run.db;

    // The database is opened only once a plain PGN file is: a run that
    // cannot read its input leaves an older database as it was.
    const bool one_plain_file = plan.inputs.empty();
    if (one_plain_file)
        open_reader(run.pgn_file, names.source);
    // The report is created before the database, so that a report that
    // cannot be created leaves the database untouched, and one that is
    // records also a failed open.
    const bool reporting =
        io_failure.failed || run.report.start(shown_inputs(plan, names, one_plain_file));
    const open_outcome opened = open_run_database(run, volumes, writing.append, reporting);
    clear_game(*run.game);
    con.line_end();
    if (opened.problem != open_problem::none) {
        close_reader(run.pgn_file);
        const run_result result =
            open_failure_result(con, one_plain_file ? names.source : opened.file, opened);
        finish_report(run, started, result);
        return result;
    }
    if (!opened.appending)
        buf_write_long(db.index_file, 0);
    con.flush();
    run_plan_inputs(run, plan, one_plain_file ? names.source : std::string());

    close_reader(run.pgn_file);
    close_database(db, writing.sync);
    run.log.close();

    return close_report(con, run, started, end_of_run(con, run, volumes));
}

// Reads one answer; false when the run ends here (`result` says how).
bool ask(console& con, std::string_view prompt, std::string& answer, run_result& result) {
    con.write(prompt);
    switch (con.read_line(answer)) {
        case read_status::line:
            return true;
        case read_status::interrupted:
            result = {exit_status::interrupted, stop_signal()};
            return false;
        case read_status::failed:
            result = console_error(con);
            return false;
    }
    return false;
}

// The database's files, named after `target` as the user gave it; the log
// beside the database (`beside_source` empty) or beside that PGN file.
run_names database_names(std::string target, const std::string& beside_source) {
    run_names names;
    names.source = beside_source;
    std::string dir;
    strip_extension(target);
    split_path(target, dir);
    names.base  = dir + target;
    names.index = dir + target + ".I30";
    names.games = dir + target + ".G30";
    if (beside_source.empty()) {
        names.log = dir + target + ".log";
    } else {
        names.log = beside_source;
        strip_extension(names.log);
        names.log.append(".log");
    }
    return names;
}

// A database name without a bare name ("out/", ".db") takes the bare name of
// the PGN file `source` in the directory given; empty when there is none to
// take (no run creates a file named ".I30").
std::string complete_target(const std::string& target, const std::string& source) {
    std::string bare = target;
    strip_extension(bare);
    const std::size_t slash = bare.rfind('/');
    if (bare.size() != (slash == std::string::npos ? 0 : slash + 1))
        return target;
    std::string from = source;
    strip_extension(from);
    const std::size_t from_slash = from.rfind('/');
    from.erase(0, from_slash == std::string::npos ? 0 : from_slash + 1);
    if (from.empty() || source == standard_input_name)
        return {};
    return bare + from;
}

// The kind of a regular file, told by its first bytes.
input_kind kind_of_file(const std::string& name) {
    opened_input input;
    if (open_input(name, input) != 0)
        return input_kind::plain;  // the open fails again, and is reported, in its place
    const input_kind kind = input.kind;
    close_input(input);
    return kind;
}

// A plain regular file. A stream (a pipe, a device) is not read here: it
// shows its kind only when read, and is read once.
bool is_plain_file(const std::string& name) {
    return !is_stream_file(name) && kind_of_file(name) == input_kind::plain;
}

// An input whose decompressor is a library loaded at the first need is
// refused before anything is created when the library cannot be loaded.
// Inputs that are not files (standard input, pipes) show their kind only
// when read: then the run stops there, as after a failed read.
bool refuse_undecodable(console& con, const std::vector<std::string>& inputs, run_result& result) {
    for (const std::string& input : inputs) {
        if (input == standard_input_name || !file_kind(input).empty()
            || !uses_archive_library(kind_of_file(input)))
            continue;
        std::string problem;
        if (archive_library(problem) != nullptr)
            return false;
        con.failure_line(input + ": " + problem);
        result = {exit_status::unavailable, 0};
        return true;
    }
    return false;
}

// The PGN inputs are never replaced: refuse before anything is created.
bool refuse_replacing(console& con, const run_names& names, const std::vector<std::string>& inputs,
                      run_result& result) {
    for (const std::string& input : inputs) {
        if (input == standard_input_name)
            continue;
        for (const std::string* output :
             {&names.index, &names.games, &names.log, &names.report, &names.rejects}) {
            if (output->empty())
                continue;
            if (would_replace(input, *output)) {
                con.failure_line(*output + ": is the PGN input file; it is not replaced");
                result = {exit_status::refused, 0};
                return true;
            }
        }
    }
    // The report and the rejects are files of their own: neither may be a
    // database file, the log or the other.
    for (const std::string* output : {&names.report, &names.rejects}) {
        if (output->empty())
            continue;
        for (const std::string* other :
             {&names.index, &names.games, &names.log, &names.report, &names.rejects}) {
            if (other != output && !other->empty() && would_replace(*other, *output)) {
                con.failure_line(*output + ": is also an output of this run");
                con.error_text(usage_text());
                result = {exit_status::usage_error, 0};
                return true;
            }
        }
    }
    return false;
}

// " Does not exist" and the reason, for an input that cannot be read.
run_result missing_input(console& con, const std::string& name, int error, bool directory) {
    con.write(name);
    con.write(missing_message);
    con.line_end();
    // A directory, a pipe or a device is named as what it is.
    const std::string kind = file_kind(name);
    std::string text       = name + ": " + (kind.empty() ? error_text(error) : kind);
    if (directory)
        text.append(" (the files of a directory are converted with -o DATABASE DIRECTORY)");
    con.failure_line(text);
    return {exit_status::source_missing, error};
}

// A pipe or a device in the two-name form: " Does not exist" for the name
// as completed, and on standard error what the given name is and that -o
// reads it.
run_result stream_in_two_name_form(console& con, const std::string& completed,
                                   const std::string& given) {
    con.write(completed);
    con.write(missing_message);
    con.line_end();
    con.failure_line(given + ": " + file_kind(given) + " (a pipe or a device is read with -o DATABASE "
                     + given + ")");
    return {exit_status::source_missing, 0};
}

run_result database_needs_a_name(console& con, const std::string& source) {
    con.failure_line(source + ": the database needs a name: give one after the PGN file");
    return {exit_status::usage_error, 0};
}

// The run of several inputs: konvert -o DATABASE INPUT...
run_result convert_inputs(console& con, const run_options& options) {
    std::vector<std::string> inputs;
    input_problem problem;
    if (!expand_inputs(options.names, options.recursive, inputs, problem)) {
        if (problem.no_pgn) {
            con.failure_line(problem.name + ": holds no PGN file");
            return {exit_status::source_missing, 0};
        }
        return missing_input(con, problem.name, problem.error, false);
    }
    const bool one_plain =
        inputs.size() == 1 && inputs[0] != standard_input_name && is_plain_file(inputs[0]);
    const std::string target = complete_target(options.output, inputs[0]);
    if (target.empty()) {
        con.failure_line(options.output + ": the database needs a bare name");
        return {exit_status::usage_error, 0};
    }
    run_names names = database_names(target, one_plain ? inputs[0] : std::string());
    names.report    = options.report_name;
    names.rejects   = options.rejects_name;
    run_result result;
    if (refuse_replacing(con, names, inputs, result) || refuse_undecodable(con, inputs, result))
        return result;
    run_plan plan;
    plan.jobs      = options.jobs;
    plan.quiet     = options.quiet;
    plan.unique    = options.unique;
    plan.unique_by = options.unique_by;
    plan.announce  = inputs.size() > 1;
    plan.inputs    = std::move(inputs);
    return convert(con, names, plan, database_plan_of(options));
}

// The banner and the syntax line that start an interactive run; false when
// the console cannot be written.
bool write_banner(console& con) {
    con.line_end();
    con.write(banner_line());
    con.line_end();
    con.line_end();
    con.write(syntax_line);
    con.line_end();
    con.line_end();
    return con.flush();
}

// The PGN file's name and the database's, from the command line or asked
// for; false when the run ends at a prompt (`result` says how).
bool source_and_target(console& con, const std::vector<std::string>& given, std::string& source,
                       std::string& target, run_result& result) {
    if (given.empty()) {
        if (!ask(con, source_prompt, source, result) || !ask(con, target_prompt, target, result))
            return false;
        if (target.empty())
            target = source;
        return true;
    }
    source = given[0];
    // An empty database name is the empty answer to the prompt.
    target = given.size() > 1 && !given[1].empty() ? given[1] : source;
    return true;
}

run_plan plan_of(const run_options& options) {
    run_plan plan;
    plan.jobs      = options.jobs;
    plan.quiet     = options.quiet;
    plan.unique    = options.unique;
    plan.unique_by = options.unique_by;
    return plan;
}

// "-" given as the PGN file: standard input into the database `target`.
run_result convert_standard_input(console& con, const run_options& options, run_plan plan,
                                  const std::string& source, std::string target) {
    target = complete_target(target, source);
    if (target.empty())
        return database_needs_a_name(con, source);
    run_names names = database_names(target, {});
    names.report    = options.report_name;
    names.rejects   = options.rejects_name;
    run_result refused;
    if (refuse_replacing(con, names, {}, refused))
        return refused;
    plan.inputs.push_back(source);
    return convert(con, names, plan, database_plan_of(options));
}

// A named PGN file (its extension added where the name lacks it) into the
// database `target`.
run_result convert_named_file(console& con, const run_options& options, run_plan plan,
                              std::string source, std::string target) {
    const bool directory           = is_directory(source);
    const std::string given_source = source;
    const bool stream              = is_stream_file(source);
    if (!file_exists(source)) {
        strip_extension(source);
        source.append(".pgn");
    }
    if (const int error = file_open_error(source); error != 0) {
        if (stream)
            return stream_in_two_name_form(con, source, given_source);
        return missing_input(con, source, error, directory);
    }

    target = complete_target(target, source);
    if (target.empty())
        return database_needs_a_name(con, source);
    const bool plain = is_plain_file(source);
    run_names names  = database_names(target, plain ? source : std::string());
    names.report     = options.report_name;
    names.rejects    = options.rejects_name;
    run_result result;
    if (refuse_replacing(con, names, {source}, result)
        || (!plain && refuse_undecodable(con, {source}, result)))
        return result;
    if (!plain)
        plan.inputs.push_back(source);
    return convert(con, names, plan, database_plan_of(options));
}

run_result run_names_and_convert(console& con, const run_options& options) {
    if (!write_banner(con))
        return console_error(con);
    if (options.has_output)
        return convert_inputs(con, options);
    std::string source;
    std::string target;
    if (run_result result; !source_and_target(con, options.names, source, target, result))
        return result;
    // "-" is standard input only as a name given on the command line.
    if (!options.names.empty() && source == standard_input_name)
        return convert_standard_input(con, options, plan_of(options), source, target);
    return convert_named_file(con, options, plan_of(options), source, target);
}

}  // namespace

run_result run_conversion(const std::vector<std::string>& args) {
    const run_options options = parse_arguments(args);
    console con;
    if (options.action == run_action::usage_error) {
        con.failure_line(options.problem);
        con.error_text(usage_text());
        return {exit_status::usage_error, 0};
    }
    if (options.action != run_action::convert) {
        if (options.action == run_action::help)
            con.write(usage_text());
        else {
            con.write(banner_line());
            con.line_end();
        }
        return con.flush() ? run_result{} : console_error(con);
    }
    install_stop_signals();
    reset_io_state();
    check_io();
    const run_result result = run_names_and_convert(con, options);
    // On a terminal the shell's prompt starts on a line of its own; a pipe
    // or a file gets the output exactly as the progress line left it.
    if (con.output_is_terminal() && con.column() != 1 && !con.failed()) {
        con.line_end();
        con.flush();
    }
    if (result.status == exit_status::interrupted)
        con.failure_line("stopped by signal " + std::to_string(result.number) + " ("
                         + signal_text(result.number) + ")");
    return result;
}

}  // namespace konvert
