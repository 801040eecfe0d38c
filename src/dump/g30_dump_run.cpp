// The pass over the database. Games travel in batches: the main thread fills
// a batch with the records (and the problems the index shows) in order, a
// worker decodes them and writes their text and problem lines into the
// batch, and the main thread puts the batches out in the order they were
// filled. Each problem line goes out after the games before it.
#include "dump/g30_dump_run.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dump/g30_files.h"
#include "g30/g30_decoder.h"
#include "g30/g30_layout.h"
#include "g30/g30_reader.h"
#include "platform/os_file.h"
#include "platform/os_thread.h"

namespace konvert {

namespace {

// Games per batch: enough that handing a batch over costs nothing beside
// decoding it, few enough that the text of a batch is small.
constexpr int batch_games = 32;
// A problem line without the file's name is far shorter than this.
constexpr std::size_t problem_line_room = 256;

// A selected game, or a problem that the index shows.
struct dump_item {
    g30_slot slot;            // its record's bytes lie in the batch
    bool whole_file = false;  // a problem of a whole file, not of a game
};

enum class batch_state : std::uint8_t { free, ready, done };

struct dump_batch {
    dump_batch(std::size_t out_capacity, std::size_t err_capacity)
        : out(out_capacity), err(err_capacity) {}

    int count = 0;
    std::array<dump_item, batch_games> items;
    std::array<std::uint8_t, batch_games * max_g30_record_bytes> bytes;
    // What the batch writes: the games, and the problem lines, problem p
    // ending at problem_err[p] of `err` and found when `out` held
    // problem_out[p] bytes.
    text_out out;
    text_out err;
    int problems = 0;
    std::array<std::size_t, batch_games> problem_out;
    std::array<std::size_t, batch_games> problem_err;
    std::int64_t checked = 0;  // games decoded
    std::int64_t plies   = 0;  // their half-moves
    batch_state state    = batch_state::free;
};

// What one thread needs to decode and write games, allocated once.
struct game_work {
    std::unique_ptr<g30_game> game = std::make_unique<g30_game>();
    std::unique_ptr<san_moves> san = std::make_unique<san_moves>();
    san_writer writer;
};

// "g30dump: FILE: game G, byte B: " (without the game for a whole file).
void start_problem(text_out& t, const std::string& file, std::int64_t game, std::int64_t offset) {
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

void describe(text_out& t, const g30_slot& slot) {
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
}

void end_problem(dump_batch& b) {
    b.err.push_back('\n');
    b.problem_out[static_cast<std::size_t>(b.problems)] = b.out.size();
    b.problem_err[static_cast<std::size_t>(b.problems)] = b.err.size();
    ++b.problems;
}

// Decodes the batch's games and writes their text and problems.
void work_on(dump_batch& b, const dump_options& options, const g30_names& names, game_work& w) {
    b.out.clear();
    b.err.clear();
    b.problems         = 0;
    b.checked          = 0;
    b.plies            = 0;
    const bool writing = options.action == dump_action::dump;
    // Only the moves as SAN need the positions of the game.
    san_recorder recorder(w.writer, *w.san);
    g30_move_observer* const observer =
        writing && options.format != export_format::uci ? &recorder : nullptr;
    for (int n = 0; n < b.count; ++n) {
        const dump_item& item = b.items[static_cast<std::size_t>(n)];
        const g30_slot& slot  = item.slot;
        if (item.whole_file || slot.problem != g30_problem::none) {
            start_problem(b.err, slot.in_index ? names.index : names.games, slot.game, slot.offset);
            describe(b.err, slot);
            end_problem(b);
            continue;
        }
        ++b.checked;
        const g30_status status = decode_g30_record(slot.bytes, *w.game, observer);
        if (status != g30_status::ok) {
            start_problem(b.err, names.games, slot.game,
                          slot.start + g30_problem_byte(status, *w.game));
            b.err.append(g30_status_text(status));
            end_problem(b);
            continue;
        }
        b.plies += w.game->moves_decoded;
        if (!writing)
            continue;
        switch (options.format) {
            case export_format::pgn:
                write_pgn_game(b.out, *w.game, *w.san);
                break;
            case export_format::uci:
                write_uci_game(b.out, *w.game);
                break;
            case export_format::json:
                write_json_game(b.out, options.number_base + slot.game, *w.game, *w.san);
                break;
        }
    }
}

class dump_pipeline {
  public:
    dump_pipeline(const dump_options& options, int workers, int out_fd, int err_fd)
        : options_(options), workers_(workers), out_{out_fd}, err_{err_fd} {}

    int run();

  private:
    bool fill(dump_batch& b);
    bool put_out(const dump_batch& b);
    // 0, or the error number of the failed write.
    static int write(os_file& file, std::string_view text);
    void failure(std::string_view file, int error);
    static void work(void* self);
    void start_workers(std::vector<std::unique_ptr<os_thread>>& threads);
    void stop_workers(std::vector<std::unique_ptr<os_thread>>& threads);

    const dump_options& options_;
    int workers_;
    os_file out_;
    os_file err_;
    int out_error_ = 0;
    g30_names names_;
    g30_files files_;
    g30_reader reader_;
    bool read_failed_ = false;
    std::vector<std::unique_ptr<dump_batch>> ring_;

    // Shared with the workers, under mutex_: batches filled and batches
    // taken, counted from the start; stop_ ends the workers.
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable batch_done_;
    std::int64_t filled_ = 0;
    std::int64_t taken_  = 0;
    bool stop_           = false;

    std::int64_t games_    = 0;  // games in the index so far
    std::int64_t checked_  = 0;
    std::int64_t plies_    = 0;
    std::int64_t problems_ = 0;
};

// Reads the next items into the batch; false once nothing more is to come.
bool dump_pipeline::fill(dump_batch& b) {
    b.count          = 0;
    std::size_t used = 0;
    g30_slot slot;
    while (b.count < batch_games) {
        const bool selected = games_ + 1 >= options_.first && games_ + 1 <= options_.last;
        const g30_step step = reader_.next(slot, selected);
        if (step == g30_step::end)
            return false;
        if (step == g30_step::failed) {
            read_failed_ = true;
            return false;
        }
        if (step == g30_step::game)
            games_ = slot.game;
        const bool whole_file = step == g30_step::problem;
        if (!whole_file && !selected && slot.problem == g30_problem::none)
            continue;  // a sound entry of a game not selected
        const bool decode = !whole_file && slot.problem == g30_problem::none;
        dump_item& item   = b.items[static_cast<std::size_t>(b.count++)];
        item.slot         = slot;
        item.whole_file   = whole_file;
        if (decode) {
            // A record with no problem in the index is at most max_g30_record_bytes long.
            std::copy(slot.bytes.begin(), slot.bytes.end(), b.bytes.begin() + used);
            item.slot.bytes = {b.bytes.data() + used, slot.bytes.size()};
            used += slot.bytes.size();
        }
    }
    return true;
}

int dump_pipeline::write(os_file& file, std::string_view text) {
    std::size_t written = 0;
    return text.empty() ? 0 : os_write(file, text.data(), text.size(), written);
}

bool dump_pipeline::put_out(const dump_batch& b) {
    std::size_t out_pos = 0;
    std::size_t err_pos = 0;
    for (int p = 0; p < b.problems; ++p) {
        const std::size_t out_end = b.problem_out[static_cast<std::size_t>(p)];
        const std::size_t err_end = b.problem_err[static_cast<std::size_t>(p)];
        out_error_                = write(out_, b.out.view().substr(out_pos, out_end - out_pos));
        if (out_error_ != 0)
            return false;
        // A failure of standard error has nowhere to be told.
        static_cast<void>(write(err_, b.err.view().substr(err_pos, err_end - err_pos)));
        out_pos = out_end;
        err_pos = err_end;
    }
    checked_ += b.checked;
    plies_ += b.plies;
    problems_ += b.problems;
    out_error_ = write(out_, b.out.view().substr(out_pos));
    return out_error_ == 0;
}

void dump_pipeline::failure(std::string_view file, int error) {
    std::string line = "g30dump: ";
    line.append(file);
    line.append(": ");
    line.append(error_text(error));
    line.push_back('\n');
    static_cast<void>(write(err_, line));
}

void dump_pipeline::work(void* self) {
    auto& p = *static_cast<dump_pipeline*>(self);
    game_work w;
    for (;;) {
        dump_batch* b = nullptr;
        {
            std::unique_lock<std::mutex> lock(p.mutex_);
            p.work_ready_.wait(lock, [&p] { return p.stop_ || p.taken_ < p.filled_; });
            if (p.stop_)
                return;
            b = p.ring_[static_cast<std::size_t>(p.taken_++ % std::ssize(p.ring_))].get();
        }
        work_on(*b, p.options_, p.names_, w);
        {
            const std::lock_guard<std::mutex> lock(p.mutex_);
            b->state = batch_state::done;
        }
        p.batch_done_.notify_one();
    }
}

void dump_pipeline::start_workers(std::vector<std::unique_ptr<os_thread>>& threads) {
    for (int i = 0; i < workers_; ++i) {
        threads.push_back(std::make_unique<os_thread>());
        if (!threads.back()->start(&dump_pipeline::work, this)) {
            // The system gives no more threads: the ones started do the work.
            threads.pop_back();
            break;
        }
    }
    workers_ = static_cast<int>(threads.size());
}

void dump_pipeline::stop_workers(std::vector<std::unique_ptr<os_thread>>& threads) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    work_ready_.notify_all();
    for (auto& t : threads)
        t->join();
}

int dump_pipeline::run() {
    names_ = g30_database_names(options_.database);
    if (const int e = files_.open(names_); e != 0) {
        failure(files_.failed_file, e);
        return dump_no_file;
    }
    files_.start(reader_, names_);
    const std::size_t name_size = std::max(names_.index.size(), names_.games.size());
    std::vector<std::unique_ptr<os_thread>> threads;
    start_workers(threads);
    // Two batches for each worker: one to work on, one filled and waiting.
    const int batches = workers_ == 0 ? 1 : 2 * workers_;
    const std::size_t out_capacity =
        options_.action == dump_action::dump ? batch_games * max_game_text : 0;
    for (int i = 0; i < batches; ++i)
        ring_.push_back(std::make_unique<dump_batch>(
            out_capacity, batch_games * (name_size + problem_line_room)));

    game_work main_work;
    std::int64_t filled  = 0;  // batches filled, counted from the start
    std::int64_t written = 0;  // batches put out
    bool reading         = true;
    bool output_failed   = false;
    for (;;) {
        while (reading && filled - written < batches) {
            dump_batch& b = *ring_[static_cast<std::size_t>(filled % batches)];
            reading       = fill(b);
            if (b.count == 0)
                break;
            if (workers_ == 0) {
                work_on(b, options_, names_, main_work);
                b.state = batch_state::done;
            } else {
                {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    b.state = batch_state::ready;
                    ++filled_;
                }
                work_ready_.notify_one();
            }
            ++filled;
        }
        if (written == filled)
            break;
        dump_batch& b = *ring_[static_cast<std::size_t>(written % batches)];
        if (workers_ != 0) {
            std::unique_lock<std::mutex> lock(mutex_);
            batch_done_.wait(lock, [&b] { return b.state == batch_state::done; });
        }
        if (!put_out(b)) {
            output_failed = true;
            break;
        }
        b.state = batch_state::free;
        ++written;
    }
    stop_workers(threads);

    if (output_failed) {
        failure("standard output", out_error_);
        return dump_io_error;
    }
    if (read_failed_) {
        failure(reader_.failed_file(), reader_.error());
        return dump_io_error;
    }
    bool missing = false;
    // A range that reaches past the last game is reported as a single game
    // past it is; "A-" runs to the end, wherever that is.
    const bool open_range = options_.last == std::numeric_limits<std::int64_t>::max();
    if (options_.report_missing && options_.selection
        && (options_.first > games_ || (!open_range && options_.last > games_))) {
        missing          = true;
        std::string line = "g30dump: " + names_.index + ": no game ";
        line += std::to_string(options_.first > games_ ? options_.first : options_.last)
                + ", the database holds " + std::to_string(games_);
        line += games_ == 1 ? " game\n" : " games\n";
        static_cast<void>(write(err_, line));
    }
    if (options_.action == dump_action::check) {
        std::string line = names_.games + ": " + std::to_string(checked_);
        line += checked_ == 1 ? " game checked, " : " games checked, ";
        line += std::to_string(plies_) + " half-moves, " + std::to_string(problems_);
        line += problems_ == 1 ? " problem\n" : " problems\n";
        out_error_ = write(out_, line);
        if (out_error_ != 0) {
            failure("standard output", out_error_);
            return dump_io_error;
        }
    }
    return problems_ != 0 || missing ? dump_problems : dump_sound;
}

}  // namespace

int dump_database(const dump_options& options, int workers, int out_fd, int err_fd) {
    dump_pipeline pipeline(options, workers, out_fd, err_fd);
    return pipeline.run();
}

}  // namespace konvert
