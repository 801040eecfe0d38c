// The conversion run.
#include "driver/conversion_run.h"

#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "driver/database_repair.h"
#include "driver/file_names.h"
#include "driver/game_loop.h"
#include "driver/input_list.h"
#include "driver/options.h"
#include "driver/parallel_loop.h"
#include "driver/run_state.h"
#include "files/buffered_file.h"
#include "files/decoded_input.h"
#include "files/input_open.h"
#include "pgn/game_record.h"
#include "platform/console.h"
#include "platform/os_file.h"
#include "platform/os_thread.h"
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
    std::string source;  // the PGN file of a run of one plain file
    std::string index;   // the database's .I30 file
    std::string games;   // the database's .G30 file
    std::string log;     // the log of omitted games
};

// How the games are read: one plain file by name, or a list of inputs of any
// kind (standard input, compressed, archives, several files).
struct run_plan {
    std::vector<std::string> inputs;  // empty: names.source alone, as a plain file
    bool announce = false;            // name each input on the console as it starts
    bool quiet    = false;
    int jobs      = 0;
};

// The input read so far, for the progress line on a terminal: the inputs
// before the current one whole, and of the current one what its reader (or,
// for a compressed input, its decoder) has taken in.
class run_meter final : public input_meter {
  public:
    std::int64_t read() const override {
        return before_ + (decoder_ != nullptr ? decoder_->bytes_in() : bytes_read_so_far() - start_);
    }
    // A new input begins, `before` bytes into the run's inputs.
    void begin(std::int64_t before, const decoded_input* decoder) {
        before_  = before;
        decoder_ = decoder;
        start_   = bytes_read_so_far();
    }

  private:
    std::int64_t before_            = 0;
    std::int64_t start_             = 0;
    const decoded_input* decoder_   = nullptr;
};

// The length of all inputs together, 0 when one of them has none (a pipe).
std::int64_t total_size(const std::vector<std::string>& inputs) {
    std::int64_t total = 0;
    for (const std::string& input : inputs) {
        std::int64_t size = 0;
        if (input == "-" || os_file_size(input, size) != 0)
            return 0;
        total += size;
    }
    return total;
}

// How an input is named in messages.
std::string display_name(const std::string& input) {
    return input == standard_input_name ? std::string("standard input") : input;
}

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

// A failure found outside a transfer of the reader (an input that can no
// longer be opened, a decoder that gave up between texts): the run stops
// there as after a failed read.
void note_input_failure(const std::string& name, int error, std::string_view reason) {
    io_error = true;
    if (io_failure.failed)
        return;
    io_failure.failed = true;
    io_failure.error  = error;
    io_failure.file   = name;
    io_failure.reason.assign(reason);
}

// A line of its own on the console, after the progress line as it stands.
void console_line(run_state& run, std::string_view text) {
    run.progress.settle();
    if (run.con.column() > 1)
        run.con.line_end();
    run.con.write(text);
    run.con.line_end();
}

// The game loop on `jobs` worker threads (0: one per processor), or on this
// thread alone for one.
void run_games(run_state& run, int jobs) {
    const int workers = jobs == 0 ? processor_count() : jobs;
    if (workers <= 1)
        run_game_loop(run);
    else
        run_parallel_loop(run, workers < max_jobs ? workers : max_jobs);
}

// The game loop over the text that run.pgn_file reads, from a fresh reader.
void run_text(run_state& run, const run_plan& plan) {
    run.reader.restart();
    run.games_before_input = run.counts.examined;
    run.input_finished     = false;
    run_games(run, plan.jobs);
}

// True when the run goes on to the next input.
bool may_go_on(run_state& run) {
    return run.input_finished && !io_failure.failed && !run.con.failed() && !run.log.failed()
           && stop_signal() == 0;
}

// Reads the texts of a compressed stream or an archive.
void run_decoded(run_state& run, const run_plan& plan, const std::string& name,
                 opened_input& input, run_meter& meter, std::int64_t before) {
    decoded_input decoder;
    meter.begin(before, &decoder);
    const bool archive = is_archive(input.kind);
    if (!decoder.start(input.file, input.head, input.kind, !input.standard_input)) {
        note_input_failure(name, EAGAIN, "no thread for the decompressor");
        return;
    }
    input.file        = os_file{};  // the decoder's from here on
    bool any_text     = false;
    bool any_skipped  = false;
    std::string member;
    for (;;) {
        const decoded_input::step step = decoder.next(member);
        if (step == decoded_input::step::end)
            break;
        if (step == decoded_input::step::failed) {
            note_input_failure(name, EIO, decoder.reason());
            return;
        }
        const std::string shown = member.empty() ? name : name + ":" + member;
        if (step == decoded_input::step::skipped) {
            console_line(run, "  Skipped " + shown + ": not a PGN file");
            any_skipped = true;
            continue;
        }
        any_text = true;
        if (plan.announce || !member.empty())
            console_line(run, "Reading " + shown);
        open_source_reader(run.pgn_file, shown, decoder);
        run_text(run, plan);
        close_reader(run.pgn_file);
        if (!may_go_on(run))
            break;
    }
    meter.begin(before, nullptr);
    if (!any_text && (archive || any_skipped) && !io_failure.failed)
        console_line(run, "  No PGN file in " + name);
}

// True when standard input is a regular file, which is then moved back to
// the start of the bytes `input` has looked at.
bool standard_input_file(opened_input& input) {
    std::int64_t size     = 0;
    std::int64_t position = 0;
    if (!input.standard_input || os_regular_extent(input.file, size, position) != 0)
        return false;
    const auto head = static_cast<std::int64_t>(input.head.size());
    return position >= head && os_seek(input.file, position - head, SEEK_SET, position) == 0;
}

// Reads every input of the plan, one after another, until a stop.
void run_inputs(run_state& run, const run_plan& plan, run_meter& meter) {
    std::int64_t before = 0;
    for (const std::string& name : plan.inputs) {
        meter.begin(before, nullptr);
        opened_input input;
        if (const int error = open_input(name, input); error != 0) {
            note_input_failure(display_name(name), error, {});
            return;
        }
        if (input.kind == input_kind::plain && !input.standard_input) {
            close_input(input);
            if (plan.announce)
                console_line(run, "Reading " + name);
            open_reader(run.pgn_file, name);
            if (!io_failure.failed)
                run_text(run, plan);
            close_reader(run.pgn_file);
        } else if (input.kind == input_kind::plain && standard_input_file(input)) {
            // Standard input from a regular file: read by the reader itself
            // (in parts, in parallel), from where the input stood.
            os_file copy;
            if (os_duplicate(input.file, copy) == 0) {
                if (plan.announce)
                    console_line(run, "Reading " + display_name(name));
                open_file_reader(run.pgn_file, display_name(name), copy);
                run_text(run, plan);
                close_reader(run.pgn_file);
            }
        } else if (input.kind == input_kind::plain) {
            plain_stream stream(input);
            if (plan.announce)
                console_line(run, "Reading " + display_name(name));
            open_source_reader(run.pgn_file, display_name(name), stream);
            run_text(run, plan);
            close_reader(run.pgn_file);
        } else {
            run_decoded(run, plan, display_name(name), input, meter, before);
        }
        if (input.size > 0)
            before += input.size;
        close_input(input);
        if (!may_go_on(run))
            return;
    }
}

run_result convert(console& con, const run_names& names, const run_plan& plan) {
    run_state run(con, names.log);
    if (plan.quiet)
        run.progress.silence();
    const bool one_plain_file = plan.inputs.empty();
    if (one_plain_file)
        open_reader(run.pgn_file, names.source);
    create_writer(run.db.index_file, names.index);
    create_writer(run.db.games_file, names.games);
    const bool opened = !io_failure.failed;

    clear_game(*run.game);
    buf_write_long(run.db.index_file, 0);
    con.line_end();
    run_meter meter;
    if (opened) {
        con.flush();
        run.progress.set_meter(&meter, total_size(one_plain_file ? std::vector<std::string>{names.source}
                                                                 : plan.inputs));
        if (one_plain_file)
            run_games(run, plan.jobs);
        else
            run_inputs(run, plan, meter);
    } else {
        con.write(open_message);
        con.write(one_plain_file ? names.source : io_failure.file);
        con.line_end();
        failure_line(con, io_failure.file, io_failure.error);
    }

    // After a failed write the index's pending entries are tried once more,
    // before the files are cut back to the complete games.
    database_files& db = run.db;
    if (opened && db.games_file.broken && !db.index_file.broken)
        flush_writer(db.index_file);
    close_reader(run.pgn_file);
    close_writer(db.index_file);
    close_writer(db.games_file);
    run.log.close();
    if (!opened)
        return {exit_status::open_failed, io_failure.error};

    run_result result;
    // A read of a pipe given up for a stop signal is the stop, not a failure.
    if (io_failure.failed && io_failure.error == EINTR && stop_signal() != 0)
        io_failure = io_failure_record{};
    if (io_failure.failed) {
        io_failure_line(con);
        result = {exit_status::io_failed, io_failure.error};
    }
    if (db.index_file.broken || db.games_file.broken) {
        const repair_outcome outcome = keep_complete_games(names.index, db.index_file.good_length,
                                                           names.games, db.games_file.good_length);
        if (outcome.error != 0)
            failure_line(con, outcome.file, outcome.error);
    }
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

// The first bytes of a regular file tell whether it is plain PGN.
bool is_plain_file(const std::string& name) {
    opened_input input;
    if (open_input(name, input) != 0)
        return true;  // the open fails again, and is reported, in its place
    const bool plain = input.kind == input_kind::plain;
    close_input(input);
    return plain;
}

// The PGN inputs are never replaced: refuse before anything is created.
bool refuse_replacing(console& con, const run_names& names, const std::vector<std::string>& inputs,
                      run_result& result) {
    for (const std::string& input : inputs) {
        if (input == standard_input_name)
            continue;
        for (const std::string* output : {&names.index, &names.games, &names.log}) {
            if (would_replace(input, *output)) {
                con.failure_line(*output + ": is the PGN input file; it is not replaced");
                result = {exit_status::refused, 0};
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
    std::string text = name + ": " + error_text(error);
    if (directory)
        text.append(" (the files of a directory are converted with -o DATABASE DIRECTORY)");
    con.failure_line(text);
    return {exit_status::source_missing, error};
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
    const bool one_plain = inputs.size() == 1 && inputs[0] != standard_input_name
                           && is_plain_file(inputs[0]);
    const run_names names = database_names(options.output, one_plain ? inputs[0] : std::string());
    run_result result;
    if (refuse_replacing(con, names, inputs, result))
        return result;
    run_plan plan;
    plan.jobs     = options.jobs;
    plan.quiet    = options.quiet;
    plan.announce = inputs.size() > 1;
    plan.inputs   = std::move(inputs);
    return convert(con, names, plan);
}

run_result run_names_and_convert(console& con, const run_options& options) {
    con.line_end();
    con.write(banner_line());
    con.line_end();
    con.line_end();
    con.write(syntax_line);
    con.line_end();
    con.line_end();
    if (!con.flush())
        return console_error(con);
    if (options.has_output)
        return convert_inputs(con, options);

    const std::vector<std::string>& given = options.names;
    std::string source;
    std::string target;
    if (given.empty()) {
        run_result result;
        if (!ask(con, source_prompt, source, result) || !ask(con, target_prompt, target, result))
            return result;
        if (target.empty())
            target = source;
    } else {
        source = given[0];
        target = given.size() > 1 ? given[1] : source;
    }

    run_plan plan;
    plan.jobs  = options.jobs;
    plan.quiet = options.quiet;
    // "-" is standard input only as a name given on the command line.
    if (!given.empty() && source == standard_input_name) {
        const run_names names = database_names(target, {});
        plan.inputs.push_back(source);
        return convert(con, names, plan);
    }

    const bool directory = is_directory(source);
    if (!file_exists(source)) {
        strip_extension(source);
        source.append(".pgn");
    }
    if (const int error = file_open_error(source); error != 0)
        return missing_input(con, source, error, directory);

    const bool plain      = is_plain_file(source);
    const run_names names = database_names(target, plain ? source : std::string());
    run_result result;
    if (refuse_replacing(con, names, {source}, result))
        return result;
    if (!plain)
        plan.inputs.push_back(source);
    return convert(con, names, plan);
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
    if (result.status == exit_status::interrupted)
        con.failure_line("stopped by signal " + std::to_string(result.number) + " ("
                         + signal_text(result.number) + ")");
    return result;
}

}  // namespace konvert
