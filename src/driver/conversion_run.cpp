// The conversion run.
#include "driver/conversion_run.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "driver/database_repair.h"
#include "driver/file_names.h"
#include "driver/game_loop.h"
#include "driver/options.h"
#include "driver/parallel_loop.h"
#include "driver/run_state.h"
#include "files/buffered_file.h"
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
    std::string source;  // the PGN file
    std::string index;   // the database's .I30 file
    std::string games;   // the database's .G30 file
    std::string log;     // the log of omitted games, beside the PGN file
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

// The game loop on `jobs` worker threads (0: one per processor), or on this
// thread alone for one.
void run_games(run_state& run, int jobs) {
    const int workers = jobs == 0 ? processor_count() : jobs;
    if (workers <= 1)
        run_game_loop(run);
    else
        run_parallel_loop(run, workers < max_jobs ? workers : max_jobs);
}

run_result convert(console& con, const run_names& names, const run_options& options) {
    const int jobs = options.jobs;
    run_state run(con, names.log);
    if (options.unique)
        run.db.unique = std::make_unique<record_copies>(options.unique_by);
    open_reader(run.pgn_file, names.source);
    create_writer(run.db.index_file, names.index);
    create_writer(run.db.games_file, names.games);
    const bool opened = !io_failure.failed;

    clear_game(*run.game);
    buf_write_long(run.db.index_file, 0);
    con.line_end();
    if (opened) {
        con.flush();
        run_games(run, jobs);
    } else {
        con.write(open_message);
        con.write(names.source);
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
    if (io_failure.failed) {
        failure_line(con, io_failure.file, io_failure.error);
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

run_result run_names_and_convert(console& con, const std::vector<std::string>& given,
                                 const run_options& options) {
    con.line_end();
    con.write(banner_line());
    con.line_end();
    con.line_end();
    con.write(syntax_line);
    con.line_end();
    con.line_end();
    if (!con.flush())
        return console_error(con);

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

    if (!file_exists(source)) {
        strip_extension(source);
        source.append(".pgn");
    }
    if (const int error = file_open_error(source); error != 0) {
        con.write(source);
        con.write(missing_message);
        con.line_end();
        failure_line(con, source, error);
        return {exit_status::source_missing, error};
    }

    run_names names;
    names.source = source;
    std::string dir;
    strip_extension(target);
    split_path(target, dir);
    names.index = dir + target + ".I30";
    names.games = dir + target + ".G30";
    names.log   = source;
    strip_extension(names.log);
    names.log.append(".log");
    // The PGN input is never replaced: refuse before anything is created.
    for (const std::string* output : {&names.index, &names.games, &names.log}) {
        if (would_replace(names.source, *output)) {
            con.failure_line(*output + ": is the PGN input file; it is not replaced");
            return {exit_status::refused, 0};
        }
    }
    return convert(con, names, options);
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
    const run_result result = run_names_and_convert(con, options.names, options);
    if (result.status == exit_status::interrupted)
        con.failure_line("stopped by signal " + std::to_string(result.number) + " ("
                         + signal_text(result.number) + ")");
    return result;
}

}  // namespace konvert
