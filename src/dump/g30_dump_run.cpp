// The pass over the database. Games travel in batches: the main thread fills
// a batch with the records (and the problems the index shows) in order, a
// worker decodes them and writes their text and problem lines into the
// batch, and the main thread puts the batches out in the order they were
// filled. The batches are the jobs of a job queue (base/job_queue.h), which
// keeps a fixed number of them in flight. Each problem line goes out after the
// games before it.
#include "dump/g30_dump_run.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/job_queue.h"
#include "base/key_set.h"
#include "dump/g30_files.h"
#include "g30/g30_decoder.h"
#include "g30/g30_layout.h"
#include "g30/g30_reader.h"
#include "g30/record_key.h"
#include "platform/os_file.h"
#include "platform/os_thread.h"

namespace konvert {

namespace {

// Games per batch: enough that handing a batch over costs nothing beside
// decoding it, few enough that the text of a batch is small. A pass that
// writes few games or none (a query, a count, a check) has far less work per
// game, and takes larger batches, so that the hand-overs stay rare; their
// text starts with the room of a small batch and grows when it must.
constexpr int batch_games       = 32;
constexpr int batch_games_light = 1024;
// A problem line without the file's name is far shorter than this.
constexpr std::size_t problem_line_room = 256;

// A selected game, or a problem that the index shows.
struct dump_item {
    g30_slot slot;            // its record's bytes lie in the batch
    bool whole_file = false;  // a problem of a whole file, not of a game
};

// A selected game, whose text is out_begin..out_end of the batch's `out`, or
// a problem line, which ends at err_end of `err` and was found when `out`
// held out_end bytes. `checked` and `plies` are the batch's counts once the
// event is there.
struct dump_event {
    bool game             = false;
    std::size_t out_begin = 0;
    std::size_t out_end   = 0;
    std::size_t err_end   = 0;
    key128 key;
    std::int64_t checked = 0;
    std::int64_t plies   = 0;
};

struct dump_batch {
    dump_batch(int games, std::size_t out_capacity, std::size_t err_capacity)
        : capacity(games),
          items(),
          bytes(std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(games)
                                                               * max_g30_record_bytes)),
          out(out_capacity),
          err(err_capacity),
          event() {
        // Room for every item, taken as the batch is filled: the pages of a
        // large batch are touched only when it holds that many games.
        items.reserve(static_cast<std::size_t>(games));
        event.reserve(static_cast<std::size_t>(games));
    }

    int capacity;  // items at most
    int count = 0;
    std::vector<dump_item> items;
    std::unique_ptr<std::uint8_t[]> bytes;  // the records, one after another
    // What the batch writes: the games, and the problem lines, in the order
    // of `events`.
    text_out out;
    text_out err;
    int events = 0;
    std::vector<dump_event> event;
    int problems         = 0;
    std::int64_t checked = 0;  // games decoded
    std::int64_t plies   = 0;  // their half-moves
};

// What one thread needs to decode and write games, allocated once.
struct game_work {
    explicit game_work(const position_query& query) : search(query) {}
    std::unique_ptr<g30_game> game = std::make_unique<g30_game>();
    std::unique_ptr<san_moves> san = std::make_unique<san_moves>();
    san_writer writer;
    position_search search;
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

dump_event& add_event(dump_batch& b, bool game) {
    dump_event& e = b.event.emplace_back();
    ++b.events;
    e.game      = game;
    e.out_begin = b.out.size();
    e.out_end   = b.out.size();
    e.err_end   = b.err.size();
    return e;
}

void end_problem(dump_batch& b) {
    b.err.push_back('\n');
    ++b.problems;
    dump_event& e = add_event(b, false);
    e.checked     = b.checked;
    e.plies       = b.plies;
}

// Whether the pass writes the games' text (not only counts or checks them).
bool writes_games(const dump_options& options) {
    return options.action == dump_action::dump && !options.count;
}

// Empties what the batch held from the last time it was worked on.
void clear_results(dump_batch& b) {
    b.out.clear();
    b.err.clear();
    b.events = 0;
    b.event.clear();
    b.problems = 0;
    b.checked  = 0;
    b.plies    = 0;
}

// The problem line of an item whose index entry, or whole file, is unsound.
void write_index_problem(dump_batch& b, const g30_names& names, const g30_slot& slot) {
    start_problem(b.err, slot.in_index ? names.index : names.games, slot.game, slot.offset);
    describe(b.err, slot);
    end_problem(b);
}

// The problem line of a game whose record does not decode.
void write_decode_problem(dump_batch& b, const g30_names& names, const g30_slot& slot,
                          g30_status status, const g30_game& game) {
    start_problem(b.err, names.games, slot.game, slot.start + g30_problem_byte(status, game));
    b.err.append(g30_status_text(status));
    end_problem(b);
}

// What the query made of one record.
struct game_decoding {
    bool chosen          = true;  // false: the header criteria or the position search refused it
    g30_status status    = g30_status::ok;
    std::size_t moves_at = 0;   // the first byte of the moves
    int match_ply        = -1;  // where the searched position stands, for the text
};

// Decodes the record as far as the query needs it. The header comes first,
// so that a game the header criteria refuse is not replayed; a position
// search replays a game only as far as it needs (the half-moves it replays
// of a game it refuses are counted in the batch), and a game it chooses is
// then decoded whole, for its checks and its text.
game_decoding decode_for_query(dump_batch& b, const dump_options& options, const g30_slot& slot,
                               game_work& w, g30_move_observer* observer) {
    g30_game& game = *w.game;
    game_decoding d;
    d.status   = decode_g30_header(slot.bytes, game);
    d.moves_at = static_cast<std::size_t>(game.bit_offset / 8);
    if (d.status != g30_status::ok)
        return d;
    if (options.filter.any && !passes_filter(options.filter, game)) {
        d.chosen = false;
        return d;
    }
    if (!options.search.active()) {
        d.status = decode_g30_moves(slot.bytes, game, observer);
        return d;
    }
    if (!w.search.start()) {
        d.status = decode_g30_moves(slot.bytes, game, &w.search);
        if (d.status == g30_status::stopped)
            d.status = g30_status::ok;
        if (d.status == g30_status::ok && !w.search.matched()) {
            b.plies += game.moves_decoded;
            d.chosen = false;
            return d;
        }
    }
    d.match_ply = w.search.match_ply();
    if (d.status == g30_status::ok)
        d.status = decode_g30_record(slot.bytes, game, observer);
    return d;
}

// Writes a chosen game's text, in the format asked for.
void write_game_text(text_out& out, const dump_options& options, const g30_slot& slot,
                     const g30_game& game, const san_moves& san, int match_ply) {
    out.make_room(max_game_text);
    write_game(out, options.format, options.number_base + slot.game, game, san, match_ply);
}

// Adds a chosen game that decoded to the batch: its event, with its key for
// --unique, and its text when the pass writes one.
void add_chosen_game(dump_batch& b, const dump_options& options, const g30_slot& slot,
                     const game_work& w, const game_decoding& d, bool writing) {
    const g30_game& game = *w.game;
    b.plies += game.moves_decoded;
    dump_event& e = add_event(b, true);
    if (options.unique)
        e.key = g30_record_key(slot.bytes, game, d.moves_at, options.unique_by);
    if (writing)
        write_game_text(b.out, options, slot, game, *w.san, d.match_ply);
    e.out_end = b.out.size();
    e.checked = b.checked;
    e.plies   = b.plies;
}

// Decodes the batch's games, chooses those the query asks for and writes
// their text and problems.
void work_on(dump_batch& b, const dump_options& options, const g30_names& names, game_work& w) {
    clear_results(b);
    const bool writing = writes_games(options);
    // Only the moves as SAN need the positions of the game.
    san_recorder recorder(w.writer, *w.san);
    g30_move_observer* const observer =
        writing && options.format != export_format::uci ? &recorder : nullptr;
    for (int n = 0; n < b.count; ++n) {
        const dump_item& item = b.items[static_cast<std::size_t>(n)];
        const g30_slot& slot  = item.slot;
        if (item.whole_file || slot.problem != g30_problem::none) {
            write_index_problem(b, names, slot);
            continue;
        }
        ++b.checked;
        const game_decoding d = decode_for_query(b, options, slot, w, observer);
        if (!d.chosen)
            continue;
        if (d.status != g30_status::ok) {
            write_decode_problem(b, names, slot, d.status, *w.game);
            continue;
        }
        add_chosen_game(b, options, slot, w, d, writing);
    }
}

class dump_pipeline {
  public:
    dump_pipeline(const dump_options& options, int workers, int out_fd, int err_fd)
        : options_(options), workers_(workers), out_{out_fd}, err_{err_fd} {}

    int run();

  private:
    bool open();
    void make_batches();
    bool pass_over();
    bool fill(dump_batch& b);
    bool put_out(const dump_batch& b);
    bool report_missing();
    int write_totals();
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
    // Batch k of the pass is entry queue_->entry(k); the workers take them
    // from the queue in order, the main thread fills and puts them out.
    std::vector<std::unique_ptr<dump_batch>> ring_;
    std::unique_ptr<job_queue<>> queue_;

    std::int64_t games_    = 0;  // games in the index so far
    std::int64_t checked_  = 0;
    std::int64_t plies_    = 0;
    std::int64_t problems_ = 0;
    std::int64_t selected_ = 0;  // games put out (or counted)
    bool limit_reached_    = false;
    key_set seen_;  // the keys of the games put out, with --unique
};

// Reads the next items into the batch; false once nothing more is to come.
bool dump_pipeline::fill(dump_batch& b) {
    b.count = 0;
    b.items.clear();
    std::size_t used = 0;
    g30_slot slot;
    while (b.count < b.capacity) {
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
        dump_item& item   = b.items.emplace_back();
        ++b.count;
        item.slot       = slot;
        item.whole_file = whole_file;
        if (decode) {
            // A record with no problem in the index is at most max_g30_record_bytes long.
            std::copy(slot.bytes.begin(), slot.bytes.end(), b.bytes.get() + used);
            item.slot.bytes = {b.bytes.get() + used, slot.bytes.size()};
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
    // The text of the games kept goes out in runs; a later copy or a game past
    // the limit ends a run, and so does a problem line.
    std::size_t run_start = 0;
    const auto write_run  = [&](std::size_t end) {
        out_error_ = write(out_, b.out.view().substr(run_start, end - run_start));
        return out_error_ == 0;
    };
    std::size_t err_pos = 0;
    for (int n = 0; n < b.events; ++n) {
        const dump_event& e = b.event[static_cast<std::size_t>(n)];
        if (!e.game) {
            if (!write_run(e.out_end))
                return false;
            run_start = e.out_end;
            // A failure of standard error has nowhere to be told.
            static_cast<void>(write(err_, b.err.view().substr(err_pos, e.err_end - err_pos)));
            err_pos = e.err_end;
            ++problems_;
            continue;
        }
        if (options_.unique && !seen_.insert(e.key)) {
            if (!write_run(e.out_begin))
                return false;
            run_start = e.out_end;
            continue;
        }
        ++selected_;
        if (options_.limit != 0 && selected_ == options_.limit) {
            // The last game asked for: nothing after it goes out.
            checked_ += e.checked;
            plies_ += e.plies;
            limit_reached_ = true;
            return write_run(e.out_end);
        }
    }
    checked_ += b.checked;
    plies_ += b.plies;
    return write_run(b.out.size());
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
    game_work w(p.options_.search);
    std::int64_t job = 0;
    while (p.queue_->take(job)) {
        work_on(*p.ring_[p.queue_->entry(job)], p.options_, p.names_, w);
        p.queue_->finish(job);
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
    queue_->stop();
    for (auto& t : threads)
        t->join();
}

bool dump_pipeline::open() {
    names_ = g30_database_names(options_.database);
    if (const int e = files_.open(names_); e != 0) {
        failure(files_.failed_file, e);
        return false;
    }
    files_.start(reader_, names_);
    return true;
}

void dump_pipeline::make_batches() {
    // Two batches for each worker: one to work on, one filled and waiting
    // (counted before the workers start, which take them from the queue).
    const int batches              = workers_ == 0 ? 1 : 2 * workers_;
    const bool writing             = writes_games(options_);
    const bool light               = !writing || options_.filter.any || options_.search.active();
    const int games                = light ? batch_games_light : batch_games;
    const std::size_t out_capacity = writing ? batch_games * max_game_text : 0;
    const std::size_t name_size    = std::max(names_.index.size(), names_.games.size());
    for (int i = 0; i < batches; ++i)
        ring_.push_back(std::make_unique<dump_batch>(
            games, out_capacity,
            static_cast<std::size_t>(games) * (name_size + problem_line_room)));
    queue_ = std::make_unique<job_queue<>>(batches);
}

// Fills the batches while there is room, and puts them out in order; false
// when standard output failed.
bool dump_pipeline::pass_over() {
    game_work main_work(options_.search);
    job_queue<>& queue   = *queue_;
    std::int64_t filled  = 0;  // batches filled, counted from the start
    std::int64_t written = 0;  // batches put out
    bool reading         = true;
    for (;;) {
        while (reading && filled - written < queue.in_flight()) {
            dump_batch& b = *ring_[queue.entry(filled)];
            if (workers_ != 0 && !queue.wait_room(filled))
                return true;
            reading = fill(b);
            if (b.count == 0)
                break;
            ++filled;
            if (workers_ == 0)
                work_on(b, options_, names_, main_work);
            else
                queue.offer(filled);
        }
        if (written == filled)
            return true;
        no_pieces none;
        if (workers_ != 0 && queue.next(written, none) != job_queue<>::step::finished)
            return true;
        if (!put_out(*ring_[queue.entry(written)]))
            return false;
        queue.pass(++written);
        if (limit_reached_)
            return true;
    }
}

bool dump_pipeline::report_missing() {
    // A range that reaches past the last game is reported as a single game
    // past it is; "A-" runs to the end, wherever that is.
    const bool open_range = options_.last == std::numeric_limits<std::int64_t>::max();
    if (!options_.report_missing || !options_.selection
        || (options_.first <= games_ && (open_range || options_.last <= games_)))
        return false;
    std::string line = "g30dump: " + names_.index + ": no game ";
    line += std::to_string(options_.first > games_ ? options_.first : options_.last)
            + ", the database holds " + std::to_string(games_);
    line += games_ == 1 ? " game\n" : " games\n";
    static_cast<void>(write(err_, line));
    return true;
}

// The count or the check's summary, as asked; 0, or the exit code of a failed write.
int dump_pipeline::write_totals() {
    std::string line;
    if (options_.count)
        line = std::to_string(selected_) + "\n";
    if (options_.action == dump_action::check) {
        // (--count does not go with --check: one line at most.)
        line += names_.games + ": " + std::to_string(checked_);
        line += checked_ == 1 ? " game checked, " : " games checked, ";
        line += std::to_string(plies_) + " half-moves, " + std::to_string(problems_);
        line += problems_ == 1 ? " problem\n" : " problems\n";
    }
    out_error_ = write(out_, line);
    if (out_error_ != 0) {
        failure("standard output", out_error_);
        return dump_io_error;
    }
    return 0;
}

int dump_pipeline::run() {
    if (!open())
        return dump_no_file;
    make_batches();
    std::vector<std::unique_ptr<os_thread>> threads;
    start_workers(threads);
    const bool output_sound = pass_over();
    stop_workers(threads);
    if (!output_sound) {
        failure("standard output", out_error_);
        return dump_io_error;
    }
    if (read_failed_) {
        failure(reader_.failed_file(), reader_.error());
        return dump_io_error;
    }
    const bool missing = report_missing();
    if (const int failed = write_totals(); failed != 0)
        return failed;
    return problems_ != 0 || missing ? dump_problems : dump_sound;
}

}  // namespace

int dump_database(const dump_options& options, int workers, int out_fd, int err_fd) {
    dump_pipeline pipeline(options, workers, out_fd, err_fd);
    return pipeline.run();
}

}  // namespace konvert
