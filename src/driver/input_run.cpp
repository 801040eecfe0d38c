// Reading the inputs of a run one after another.
#include "driver/input_run.h"

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "driver/game_loop.h"
#include "driver/options.h"
#include "driver/parallel_loop.h"
#include "driver/progress.h"
#include "files/buffered_file.h"
#include "files/decoded_input.h"
#include "files/input_open.h"
#include "platform/os_file.h"
#include "platform/os_thread.h"
#include "platform/signals.h"

namespace konvert {

namespace {

// A file of at most this many bytes takes about as long on one thread as the
// start of the workers does.
constexpr std::int64_t small_input_bytes = std::int64_t{256} * 1024;

// The input read so far, for the progress line on a terminal: the inputs
// before the current one whole, and of the current one what its reader (or,
// for a compressed input, its decoder) has taken in.
class run_meter final : public input_meter {
  public:
    std::int64_t read() const override {
        return before_
               + (decoder_ != nullptr ? decoder_->bytes_in() : bytes_read_so_far() - start_);
    }
    // A new input begins, `before` bytes into the run's inputs.
    void begin(std::int64_t before, const decoded_input* decoder) {
        before_  = before;
        decoder_ = decoder;
        start_   = bytes_read_so_far();
    }

  private:
    std::int64_t before_          = 0;
    std::int64_t start_           = 0;
    const decoded_input* decoder_ = nullptr;
};

// The length of all inputs together, 0 when one of them has none (a pipe).
std::int64_t total_size(const std::vector<std::string>& inputs) {
    std::int64_t total = 0;
    for (const std::string& input : inputs) {
        std::int64_t size = 0;
        if (input == "-" || is_stream_file(input) || os_file_size(input, size) != 0)
            return 0;
        total += size;
    }
    return total;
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

// The game loop over the text that run.pgn_file reads, from a fresh reader.
void run_text(run_state& run, const run_plan& plan) {
    run.report.begin_input(run.pgn_file.name);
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
void run_decoded(run_state& run, const run_plan& plan, const std::string& name, opened_input& input,
                 run_meter& meter, std::int64_t before) {
    decoded_input decoder;
    meter.begin(before, &decoder);
    const bool archive = is_archive(input.kind);
    if (!decoder.start(input.file, input.head, input.kind, input.regular)) {
        note_input_failure(name, EAGAIN, "no thread for the decompressor");
        return;
    }
    input.file       = os_file{};  // the decoder's from here on
    bool any_text    = false;
    bool any_skipped = false;
    std::string member;
    for (;;) {
        const decoded_input::step step = decoder.next(member);
        if (step == decoded_input::step::end)
            break;
        if (step == decoded_input::step::failed) {
            note_input_failure(name, decoder.error(), decoder.reason());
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

// Reads a plain input: a regular file by its name, standard input from a
// regular file through a copy of its descriptor (in parts, in parallel, from
// where the input stood), any other stream as it arrives.
void run_plain_input(run_state& run, const run_plan& plan, const std::string& name,
                     opened_input& input) {
    if (!input.standard_input && input.regular) {
        close_input(input);
        if (plan.announce)
            console_line(run, "Reading " + name);
        open_reader(run.pgn_file, name);
        if (!io_failure.failed)
            run_text(run, plan);
        close_reader(run.pgn_file);
        return;
    }
    const std::string shown = display_name(name);
    // The text announced, opened by `open`, converted and closed.
    const auto convert_text = [&](const auto& open) {
        if (plan.announce)
            console_line(run, "Reading " + shown);
        open();
        run_text(run, plan);
        close_reader(run.pgn_file);
    };
    if (standard_input_file(input)) {
        os_file copy;
        if (os_duplicate(input.file, copy) == 0)
            convert_text([&] { open_file_reader(run.pgn_file, shown, copy); });
        return;
    }
    plain_stream stream(input);
    convert_text([&] { open_source_reader(run.pgn_file, shown, stream); });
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
        if (input.kind == input_kind::plain)
            run_plain_input(run, plan, name, input);
        else
            run_decoded(run, plan, display_name(name), input, meter, before);
        if (input.size > 0)
            before += input.size;
        close_input(input);
        if (!may_go_on(run))
            return;
    }
}

}  // namespace

std::string display_name(const std::string& input) {
    return input == standard_input_name ? std::string("standard input") : input;
}

void run_games(run_state& run, int jobs) {
    int workers = jobs == 0 ? processor_count() : jobs;
    // By default a small file is read on one thread: starting the workers
    // would cost more than they save (a directory of small files pays it for
    // each). The output is the same either way.
    if (jobs == 0 && run.pgn_file.source == nullptr) {
        std::int64_t size     = 0;
        std::int64_t position = 0;
        if (os_regular_extent(run.pgn_file.file, size, position) == 0
            && size - position <= small_input_bytes)
            workers = 1;
    }
    if (workers <= 1)
        run_game_loop(run);
    else
        run_parallel_loop(run, workers < max_jobs ? workers : max_jobs);
}

void run_plan_inputs(run_state& run, const run_plan& plan, const std::string& plain_file) {
    run_meter meter;
    run.progress.set_meter(
        &meter,
        total_size(plain_file.empty() ? plan.inputs : std::vector<std::string>{plain_file}));
    if (!plain_file.empty())
        run_games(run, plan.jobs);
    else
        run_inputs(run, plan, meter);
    run.progress.set_meter(nullptr, 0);
}

}  // namespace konvert
