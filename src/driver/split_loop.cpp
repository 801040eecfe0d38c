// The parallel game loop over parts of the PGN file.
//
// Part k of the file starts at its boundary: the first line at or after
// k × part length that looks like a game's first tag line behind another
// game's move text (find_game_boundary). Run k reads from boundary k with a
// fresh reader. When, after a game, the next game's first tag line is the
// boundary of a later part and the reading got there outside any comment and
// variation, the run ends there and hands on to that part's run. Otherwise the
// run has read past the next boundary without arriving there between games:
// the later runs it passed are wrong, and this run goes on in their place
// (once it knows that the writer takes it).
//
// The parts are the jobs of a job queue (base/job_queue.h): the workers take
// them in order, a run hands its games to the writer as pieces of the part's
// results, and a run that hands on names the part it hands on to as its
// successor, so that the writer follows the chain of runs. This file keeps
// the boundaries and, for a streamed input, the blocks loaded and which runs
// may still need them.
#include "driver/split_loop.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/job_queue.h"
#include "driver/captured_lines.h"
#include "driver/game_flow.h"
#include "driver/game_loop.h"
#include "files/text_keeper.h"
#include "pgn/game_boundary.h"
#include "pgn/game_reader.h"
#include "pgn/pgn_line_reader.h"
#include "platform/key_watch.h"
#include "platform/os_file.h"
#include "platform/os_thread.h"

namespace konvert {

namespace {

constexpr std::int64_t min_part_length = std::int64_t{16} * 1024;
constexpr std::int64_t max_part_length = std::int64_t{1024} * 1024;
constexpr int parts_per_worker         = 8;
// Toward the end of a file a part is at most the rest of the file over this
// many times the workers, and at least the full length over tail_divisor.
constexpr int tail_parts_per_worker = 2;
constexpr std::int64_t tail_divisor = 16;

// A run hands its games to the writer in pieces of about this size, so that
// the writer follows a long run closely.
constexpr std::size_t segment_bytes = std::size_t{64} * 1024;

constexpr std::int64_t unknown_boundary = -2;
// A boundary of a streamed input that the reading has not come to yet: it
// lies beyond every place read so far.
constexpr std::int64_t pending_boundary = no_game_boundary - 1;
// Parts in flight per worker that can run at a time.
constexpr int file_parts_per_runner   = 3;
constexpr int stream_parts_per_runner = 2;
// How many parts of a streamed input may be held, beyond those in flight.
constexpr int spare_stream_parts = 4;
// The part length of a streamed input.
constexpr std::int64_t stream_part_length = std::int64_t{256} * 1024;

// One game as the writer needs it, in a segment: this head, then the console
// lines (captured_lines::text), the players, the record bytes and, for an
// omitted game of a run that reports them, its omission (has_omission 1),
// or its omission and its original text for the rejects (has_omission 2:
// the text's length as a 32-bit number, then its bytes).
struct entry_head {
    std::int32_t read_error;
    std::int32_t byte_count;
    std::uint32_t message_bytes;
    std::uint8_t outcome;
    std::uint8_t input_ended;
    std::uint8_t players_length;
    std::uint8_t has_omission;
};

using segment = std::vector<std::uint8_t>;

// What a game in a segment tells of its omission: nothing, the omission,
// or the omission and the game's original text (kept in worker_tools::kept).
struct game_report {
    bool described = false;
    bool kept      = false;
    omission why;
};

enum class run_end : std::uint8_t {
    open,     // more games may follow
    handoff,  // the run that the queue names as its successor goes on
    ended,    // the input ended, or a read failed, with the last game
    dropped,  // abandoned, or a part that no reading can arrive at
};

// What the loop keeps of the run of one part, in the queue's entry of that
// part. The run's worker writes `end` and `final` before it lets the part go.
struct part_run {
    run_end end = run_end::open;
    // For a run that handed on: the line ends it read before the first line
    // of the run it handed on to (that run counts its lines from there).
    std::int64_t lines_read = 0;
    // What the line reader left open when the input ended, for the line about
    // a comment or variation left open; game numbers count from the run's start.
    open_text final;
    // Streamed input only, under the loop's mutex: the place the reader of
    // part `cursor_part` reads next (the input before it is still needed).
    std::int64_t cursor_part = -1;
    std::int64_t cursor      = -1;
    // The part whose run was given up here to free memory (it is then no run
    // to hand on to); read without the lock by the run's own waits.
    std::atomic<std::int64_t> dead_part{-1};
};

class split_loop;

// The reader of a run over a streamed input: the bytes of the blocks held.
class stream_cursor final : public byte_source {
  public:
    stream_cursor(split_loop& loop, std::int64_t part, std::int64_t position)
        : loop_(loop), part_(part), position_(position) {}
    int read(void* data, std::size_t size, std::size_t& count) override;
    std::string_view failure_reason() const override;

  private:
    split_loop& loop_;
    std::int64_t part_;
    std::int64_t position_;
};

// What each worker thread keeps from part to part.
struct worker_tools {
    pgn_reader reader;
    std::unique_ptr<game_record> game = std::make_unique<game_record>();
    std::unique_ptr<move_words> words = std::make_unique<move_words>();
    captured_lines messages;
    buffered_file text;                     // the part being read
    text_keeper keeper;                     // its bytes, for the rejects
    std::string kept;                       // an omitted game's text
    file_window scan;                       // looking for boundaries
    std::unique_ptr<stream_cursor> cursor;  // a streamed input's reader
};

// Where a run stands towards the parts after it.
struct run_course {
    std::int64_t next    = 0;      // the first later part whose boundary lies beyond the reading
    std::int64_t next_at = 0;      // its boundary, looked up once, not per game
    bool taken           = false;  // known to be a run the writer takes
};

// Where the writer stands in the chain of runs.
struct writer_course {
    std::int64_t current      = 0;  // the part whose run it writes
    std::int64_t games_before = 0;  // the games of the runs taken before `current`
    std::int64_t run_games    = 0;  // those of `current`'s run so far
    std::int64_t line_base    = 0;  // the line ends of the runs taken before `current`
    bool input_has_ended      = false;
};

// One game of a segment (its entry_head and what follows it), taken apart.
struct segment_game {
    entry_head head{};
    std::string_view captured;
    std::string_view players;
    const std::uint8_t* bytes = nullptr;
    omission why;
    std::optional<std::string_view> text;
};

// What a run does after reading a game that may start at a later part.
enum class boundary_step : std::uint8_t { read_on, handed_on, dropped };

// Where the parts of a file begin, and where the last one ends.
std::vector<std::int64_t> part_starts(const input_split& split, int workers) {
    const int runners = workers < processor_count() ? workers : processor_count();
    const std::int64_t shortest_share =
        std::int64_t{tail_parts_per_worker} * (runners < 1 ? 1 : runners);
    std::vector<std::int64_t> starts{0};
    std::int64_t at = 0;
    while (at < split.size) {
        std::int64_t length = split.part;
        if (split.tail > 0) {
            const std::int64_t share = (split.size - at) / shortest_share;
            if (share < length)
                length = share > split.tail ? share : split.tail;
        }
        at += length;
        starts.push_back(at);
    }
    return starts;
}

void append(segment& seg, const void* data, std::size_t n) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    seg.insert(seg.end(), bytes, bytes + n);
}

class split_loop {
  public:
    split_loop(run_state& run, int workers, const input_split& split)
        : run_(run),
          split_(split),
          streaming_(split.size < 0),
          starts_(streaming_ ? std::vector<std::int64_t>{} : part_starts(split, workers)),
          parts_(streaming_ ? no_game_boundary : static_cast<std::int64_t>(starts_.size()) - 1),
          // Parts in flight per worker that can run at a time: workers beyond
          // the processors wait for a part instead of taking the writer's
          // processor time. A file's parts only hold their results, so more
          // of them may be in flight: the workers then go on while the part
          // the writer waits for is still read (its worker may have lost its
          // processor for a while). A stream's parts hold its blocks too.
          queue_((streaming_ ? stream_parts_per_runner : file_parts_per_runner)
                     * (workers < processor_count() ? workers : processor_count())
                 + 2),
          runs_(static_cast<std::size_t>(queue_.in_flight())),
          boundaries_(streaming_ ? 1 : static_cast<std::size_t>(parts_ + 1), unknown_boundary),
          no_candidate_(streaming_ ? 1 : static_cast<std::size_t>(parts_ + 1), false),
          block_cap_(queue_.in_flight() + spare_stream_parts),
          keeping_(!run.report.rejects_name().empty()) {
        if (streaming_) {
            boundaries_[0] = 0;
            queue_.offer(1);
        } else {
            queue_.offer(parts_);
            queue_.close(parts_);
        }
    }

    // The thread that reads a streamed input.
    static void load(void* self) { static_cast<split_loop*>(self)->load(); }
    // The next bytes of a streamed input at `position` for the run of `part`.
    int stream_read(std::int64_t part, std::int64_t position, void* data, std::size_t size,
                    std::size_t& count);
    const std::string& stream_reason() const { return stream_reason_; }

    // A worker thread.
    static void work(void* self) { static_cast<split_loop*>(self)->work(); }
    // The writer; returns whether the input ended with the last game written.
    bool write();
    // Ends the workers' taking and reading.
    void stop();

  private:
    void load();
    std::size_t load_block(std::vector<std::uint8_t>& block, int& error);
    bool wait_for_room();
    bool wait_for_bytes(std::int64_t part, std::int64_t position,
                        std::unique_lock<std::mutex>& lock, int& error);
    void store_block(std::vector<std::uint8_t>& block, std::size_t filled, int error,
                     const std::vector<std::int64_t>& found);
    void release_blocks();
    void drop_behind(std::int64_t position);
    bool alive_target(std::int64_t part);
    bool dead(std::int64_t part) const {
        return run_of(part).dead_part.load(std::memory_order_relaxed) == part;
    }
    void kill(std::int64_t part) { run_of(part).dead_part.store(part, std::memory_order_relaxed); }
    void wake_readers();

    void work();
    bool take(std::int64_t& part);
    void read_part(std::int64_t part, worker_tools& tools);
    bool start_run(std::int64_t part, worker_tools& tools, run_course& course);
    bool run_goes_on(std::int64_t part, segment& seg, worker_tools& tools);
    boundary_step pass_boundary(std::int64_t part, segment& seg, worker_tools& tools,
                                run_course& course);
    void add_game(segment& seg, worker_tools& tools, int read_error, bool ended);
    game_report report_of(worker_tools& tools, game_outcome outcome);
    bool hand_on(std::int64_t part, segment& seg, std::int64_t later, std::int64_t lines);
    void finish(std::int64_t part, segment& seg, run_end end, const open_text& final = {});
    void publish(std::int64_t part, segment& seg);
    bool abandoned(std::int64_t part) const;
    bool given_up(std::int64_t part) const { return streaming_ && dead(part); }
    bool wait_until_taken(std::int64_t part);
    // Part k's boundary, found once (the boundary of a file's part is
    // searched for by the first run that asks).
    std::int64_t boundary(std::int64_t part, file_window& scan);
    std::int64_t stream_boundary(std::int64_t part);
    // A file's part: its boundary if it is known, else unknown_boundary.
    std::int64_t file_boundary(std::int64_t part);
    // The first candidate line from part `part` on, or no_game_boundary;
    // `last` is the part the search ended in (it found the line there, or
    // that part's boundary was known).
    std::int64_t search_boundary(std::int64_t part, file_window& scan, std::int64_t& last);
    // Gives parts `part` to `last` the boundary `value` where they have none
    // yet; returns `part`'s.
    std::int64_t store_boundaries(std::int64_t part, std::int64_t last, std::int64_t value);
    std::int64_t first_beyond(std::int64_t part, std::int64_t offset, file_window& scan);
    segment fresh_segment();
    void recycle(segment& seg);

    bool write_segment(const segment& seg, key_watch& keys, writer_course& course);
    // The writer goes on with the run that the current one handed on to.
    void follow_handoff(writer_course& course);
    part_run& run_of(std::int64_t part) { return runs_[queue_.entry(part)]; }
    const part_run& run_of(std::int64_t part) const { return runs_[queue_.entry(part)]; }

    run_state& run_;
    const input_split split_;
    const bool streaming_;
    // A file: entry k is where part k's stretch begins, the last entry where
    // the last one ends.
    const std::vector<std::int64_t> starts_;
    // Known from the start for a file; for a streamed input once it has ended.
    std::atomic<std::int64_t> parts_;

    // The parts are the queue's jobs; the writer follows the runs that hand
    // on to later parts as the queue's successors.
    job_queue<segment> queue_;
    std::vector<part_run> runs_;

    std::mutex mutex_;                      // over what follows, and the streamed input's state
    std::vector<std::int64_t> boundaries_;  // entry k: part k's boundary, once known
    std::vector<bool> no_candidate_;        // entry k: no candidate line starts in part k

    std::mutex spare_mutex_;
    std::vector<segment> spare_;  // emptied segments, kept for their room

    // A streamed input: read once, in blocks of one part's length, by the
    // loading thread; blocks no reading needs any more are let go. Entry k
    // of boundaries_ is part k's boundary once the scan has found it; the
    // parts whose boundaries are known are offered to the queue.
    const int block_cap_;
    std::deque<std::vector<std::uint8_t>> blocks_;  // from the block of `blocks_start_` on
    std::int64_t blocks_start_ = 0;
    std::int64_t loaded_end_   = 0;  // the bytes read so far
    bool stream_ended_         = false;
    int stream_error_          = 0;  // the failure that ended it, if any
    std::string stream_reason_;
    std::int64_t scan_floor_    = 0;  // no boundary still to be found lies before this
    std::int64_t skipped_below_ = 0;  // parts before this that were not taken are given up
    bool writer_starved_        = false;
    int claimed_waiting_        = 0;  // runs handed on to that wait for bytes
    int data_waiters_           = 0;  // readers that wait for bytes
    std::int64_t writer_at_     = 0;  // where the writer's run waits for bytes
    std::condition_variable loader_wake_;
    std::condition_variable data_wake_;
    boundary_scanner scanner_;       // the loading thread's
    std::set<std::int64_t> claims_;  // parts (from the writer's on) that a run has handed on to

    const bool keeping_;  // the runs keep each game's bytes for the rejects
};

int stream_cursor::read(void* data, std::size_t size, std::size_t& count) {
    const int error = loop_.stream_read(part_, position_, data, size, count);
    position_ += static_cast<std::int64_t>(count);
    return error;
}

std::string_view stream_cursor::failure_reason() const {
    return loop_.stream_reason();
}

bool split_loop::abandoned(std::int64_t part) const {
    // A stale answer only delays the abandoning by a game.
    return queue_.stopped() || queue_.writer_job() > part;
}

std::int64_t split_loop::boundary(std::int64_t part, file_window& scan) {
    if (part <= 0)
        return 0;
    if (part >= parts_)
        return no_game_boundary;
    if (streaming_)
        return stream_boundary(part);
    if (const std::int64_t known = file_boundary(part); known != unknown_boundary)
        return known;
    std::int64_t last        = part;
    const std::int64_t value = search_boundary(part, scan, last);
    return store_boundaries(part, last, value);
}

std::int64_t split_loop::stream_boundary(std::int64_t part) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (part < static_cast<std::int64_t>(boundaries_.size()))
        return boundaries_[static_cast<std::size_t>(part)];
    return stream_ended_ ? no_game_boundary : pending_boundary;
}

std::int64_t split_loop::file_boundary(std::int64_t part) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return boundaries_[static_cast<std::size_t>(part)];
}

std::int64_t split_loop::search_boundary(std::int64_t part, file_window& scan, std::int64_t& last) {
    // A part in which no candidate line starts has the boundary of the part
    // after it.
    for (last = part; last < parts_; ++last) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (boundaries_[static_cast<std::size_t>(last)] != unknown_boundary)
                return boundaries_[static_cast<std::size_t>(last)];
            // Searched before without a find: another search goes on behind it.
            if (no_candidate_[static_cast<std::size_t>(last)])
                continue;
        }
        scan.attach(run_.pgn_file, split_.base);
        const std::int64_t value = find_game_boundary(scan, starts_[static_cast<std::size_t>(last)],
                                                      starts_[static_cast<std::size_t>(last + 1)]);
        if (value != no_game_boundary)
            return value;
        const std::lock_guard<std::mutex> lock(mutex_);
        no_candidate_[static_cast<std::size_t>(last)] = true;
    }
    return no_game_boundary;
}

std::int64_t split_loop::store_boundaries(std::int64_t part, std::int64_t last,
                                          std::int64_t value) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The answer depends on the text alone; the first one stored is kept, so
    // that every reader of a boundary sees the same even if a read failed.
    for (std::int64_t k = part; k <= last && k < parts_; ++k)
        if (boundaries_[static_cast<std::size_t>(k)] == unknown_boundary)
            boundaries_[static_cast<std::size_t>(k)] = value;
    return boundaries_[static_cast<std::size_t>(part)];
}

std::int64_t split_loop::first_beyond(std::int64_t part, std::int64_t offset, file_window& scan) {
    while (part < parts_ && boundary(part, scan) <= offset)
        ++part;
    return part;
}

segment split_loop::fresh_segment() {
    const std::lock_guard<std::mutex> lock(spare_mutex_);
    if (spare_.empty()) {
        segment seg;
        seg.reserve(segment_bytes + segment_bytes / 4);
        return seg;
    }
    segment seg = std::move(spare_.back());
    spare_.pop_back();
    seg.clear();
    return seg;
}

void split_loop::recycle(segment& seg) {
    const std::lock_guard<std::mutex> lock(spare_mutex_);
    spare_.push_back(std::move(seg));
}

bool split_loop::take(std::int64_t& part) {
    if (!queue_.take(part))
        return false;
    part_run& r  = run_of(part);
    r.end        = run_end::open;
    r.lines_read = 0;
    r.final      = {};
    if (streaming_) {
        const std::lock_guard<std::mutex> lock(mutex_);
        r.cursor_part = part;
        r.cursor      = boundaries_[static_cast<std::size_t>(part)];
    }
    return true;
}

void split_loop::wake_readers() {
    // The writer's run moved, or a run ended: a worker of the run the writer
    // waits for now must ask for bytes as the writer's, and the loading may
    // let blocks go.
    data_wake_.notify_all();
    loader_wake_.notify_one();
}

void split_loop::publish(std::int64_t part, segment& seg) {
    if (!seg.empty())
        queue_.publish(part, std::move(seg));
    seg = fresh_segment();
}

void split_loop::finish(std::int64_t part, segment& seg, run_end end, const open_text& final) {
    part_run& r = run_of(part);
    r.end       = end;
    r.final     = final;
    if (!seg.empty() && end != run_end::dropped)
        queue_.publish(part, std::move(seg));
    else
        recycle(seg);
    if (!streaming_) {
        queue_.finish(part, job_queue<segment>::no_job);
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        r.cursor_part = -1;
        queue_.finish(part, job_queue<segment>::no_job);
    }
    wake_readers();
}

bool split_loop::wait_until_taken(std::int64_t part) {
    return queue_.wait_for_writer(part, [&] { return given_up(part); });
}

bool split_loop::start_run(std::int64_t part, worker_tools& tools, run_course& course) {
    const std::int64_t start = boundary(part, tools.scan);
    // A part whose boundary is that of the part before it (or that has none)
    // is never handed on to: handing on takes the first part of a boundary.
    if (part > 0 && (start == no_game_boundary || start <= boundary(part - 1, tools.scan)))
        return false;
    course.next    = first_beyond(part + 1, start, tools.scan);
    course.next_at = boundary(course.next, tools.scan);
    course.taken   = part == 0;

    tools.reader.restart();
    reset_io_state();
    if (streaming_) {
        tools.cursor = std::make_unique<stream_cursor>(*this, part, start);
        open_source_reader_at(tools.text, run_.pgn_file.name, *tools.cursor, start);
    } else {
        open_shared_reader(tools.text, run_.pgn_file, split_.base, start);
    }
    // For the rejects the reader keeps each game's bytes until it is settled.
    tools.text.keeper = keeping_ ? &tools.keeper : nullptr;
    if (keeping_)
        tools.keeper.start_at(start);
    return true;
}

boundary_step split_loop::pass_boundary(std::int64_t part, segment& seg, worker_tools& tools,
                                        run_course& course) {
    const pgn_line_reader& lines = tools.reader.lines();
    const std::int64_t from      = lines.game_start();
    if (course.next_at == pending_boundary)
        course.next_at = boundary(course.next, tools.scan);
    if (course.next >= parts_ || (from != -1 && from < course.next_at))
        return boundary_step::read_on;
    std::int64_t later = course.next;
    if (from != -1)
        while (later < parts_ && boundary(later, tools.scan) < from)
            ++later;
    if (from != -1 && later < parts_ && boundary(later, tools.scan) == from
        && lines.game_start_plain() && hand_on(part, seg, later, lines.game_start_line() - 1)) {
        // Arrived between games at a later part's first line: that part's
        // run reads on from here, this game included.
        return boundary_step::handed_on;
    }
    // Past the next boundary without arriving there between games: this run
    // goes on in place of the runs it passed, if the writer takes it at all.
    publish(part, seg);
    if (!course.taken) {
        if (!wait_until_taken(part))
            return boundary_step::dropped;
        course.taken = true;
    }
    course.next    = from == -1 ? parts_.load() : first_beyond(later, from, tools.scan);
    course.next_at = boundary(course.next, tools.scan);
    return boundary_step::read_on;
}

// Plays a game read and settles it.
game_outcome settle_read_game(worker_tools& tools, int read_error, bool ended) {
    game_record& game = *tools.game;
    if (!game.omitted)
        play_game(game, *tools.words, tools.messages);
    // A game whose reading failed is not settled: the writer shows its lines
    // and stops there.
    if (read_error != 0)
        return game_outcome::ignored;
    return settle_game(game, ended, tools.messages);
}

// What the writer is to tell of the game; the rejects' copy of its text is
// made here, before the reader lets its bytes go.
game_report split_loop::report_of(worker_tools& tools, game_outcome outcome) {
    const game_record& game = *tools.game;
    game_report report;
    // A written game may turn out a copy when the writer stores it.
    report.described = run_.report.wanted()
                       && (outcome == game_outcome::omitted
                           || (outcome == game_outcome::written && run_.db.unique != nullptr));
    if (report.described) {
        report.why = describe_omission(game, *tools.words);
        if (outcome == game_outcome::written)
            report.why.reason = omit_reason::duplicate;
        tools.kept.clear();
        report.kept = keeping_
                      && tools.keeper.copy(tools.text, report.why.text_start, report.why.text_end,
                                           tools.kept);
    }
    if (keeping_)
        tools.keeper.keep_from(game.text_end);
    return report;
}

// Appends the game to the segment: its entry_head and what follows it.
void append_segment_game(segment& seg, const worker_tools& tools, int read_error, bool ended,
                         game_outcome outcome, const game_report& report) {
    const game_record& game         = *tools.game;
    const std::string_view captured = tools.messages.text();
    const std::string_view players  = game.players.view();
    const bool written              = outcome == game_outcome::written;
    const entry_head head{read_error,
                          written ? game.byte_count : 0,
                          static_cast<std::uint32_t>(captured.size()),
                          static_cast<std::uint8_t>(outcome),
                          static_cast<std::uint8_t>(ended ? 1 : 0),
                          static_cast<std::uint8_t>(players.size()),
                          static_cast<std::uint8_t>(!report.described ? 0
                                                    : report.kept     ? 2
                                                                      : 1)};
    append(seg, &head, sizeof head);
    append(seg, captured.data(), captured.size());
    append(seg, players.data(), players.size());
    if (written)
        append(seg, game.game_bytes.data(), static_cast<std::size_t>(game.byte_count));
    if (report.described)
        append(seg, &report.why, sizeof report.why);
    if (report.kept) {
        const auto length = static_cast<std::uint32_t>(tools.kept.size());
        append(seg, &length, sizeof length);
        append(seg, tools.kept.data(), tools.kept.size());
    }
}

void split_loop::add_game(segment& seg, worker_tools& tools, int read_error, bool ended) {
    const game_outcome outcome = settle_read_game(tools, read_error, ended);
    append_segment_game(seg, tools, read_error, ended, outcome, report_of(tools, outcome));
}

void split_loop::read_part(std::int64_t part, worker_tools& tools) {
    segment seg = fresh_segment();
    run_course course;
    if (!start_run(part, tools, course)) {
        finish(part, seg, run_end::dropped);
        return;
    }
    run_end end = run_end::dropped;
    for (;;) {
        if (abandoned(part))
            break;
        tools.messages.clear();
        read_game_text(tools.text, tools.reader, *tools.game, *tools.words, tools.messages);
        const int read_error = io_failure.failed ? io_failure.error : 0;
        const bool ended     = input_ended(tools.reader);
        // A run given up to free memory ends here, whatever it read.
        if (given_up(part))
            break;
        const boundary_step step = pass_boundary(part, seg, tools, course);
        if (step == boundary_step::handed_on) {
            close_reader(tools.text);
            return;
        }
        if (step == boundary_step::dropped)
            break;
        add_game(seg, tools, read_error, ended);
        if (read_error != 0 || ended) {
            end = run_end::ended;
            break;
        }
        if (seg.size() >= segment_bytes)
            publish(part, seg);
    }
    close_reader(tools.text);
    finish(part, seg, end, end == run_end::ended ? tools.reader.lines().left_open() : open_text{});
}

bool split_loop::alive_target(std::int64_t part) {
    if (!streaming_)
        return true;
    if (part < queue_.next_job())
        return queue_.taken(part) && !dead(part);
    return part >= skipped_below_;
}

bool split_loop::hand_on(std::int64_t part, segment& seg, std::int64_t later, std::int64_t lines) {
    run_of(part).end        = run_end::handoff;
    run_of(part).lines_read = lines;
    if (!streaming_) {
        if (!seg.empty())
            queue_.publish(part, std::move(seg));
        queue_.finish(part, later);
        return true;
    }
    {
        // Under the lock, so that the loading and the readers see the run
        // handed on at once with the check that its target lives.
        const std::lock_guard<std::mutex> lock(mutex_);
        // A run given up cannot read on in this run's place: this one goes on.
        if (!alive_target(later) || dead(part)) {
            run_of(part).end = run_end::open;
            return false;
        }
        if (!seg.empty())
            queue_.publish(part, std::move(seg));
        const std::int64_t writer = queue_.writer_job();
        while (!claims_.empty() && *claims_.begin() < writer)
            claims_.erase(claims_.begin());
        claims_.insert(later);
        run_of(part).cursor_part = -1;
        queue_.finish(part, later);
    }
    wake_readers();
    return true;
}

void split_loop::release_blocks() {
    // The earliest place any reading may still need: the readers' places (a
    // run whose reader has not started yet needs its part's boundary) and
    // the boundary of the next part to be taken.
    const auto known     = static_cast<std::int64_t>(boundaries_.size());
    std::int64_t readers = no_game_boundary;
    const auto v = queue_.look([&](const job_queue<segment>::view&, std::int64_t part, bool held) {
        if (!held || dead(part))
            return;
        const part_run& r     = run_of(part);
        const std::int64_t at = r.cursor_part == part ? r.cursor
                                : part < known        ? boundaries_[static_cast<std::size_t>(part)]
                                                      : -1;
        if (at >= 0 && at < readers)
            readers = at;
    });
    std::int64_t keep = stream_ended_ && v.next >= parts_ ? loaded_end_ : scan_floor_;
    if (v.next < known) {
        const std::int64_t next = v.next < skipped_below_ ? skipped_below_ : v.next;
        if (next < known && boundaries_[static_cast<std::size_t>(next)] < keep)
            keep = boundaries_[static_cast<std::size_t>(next)];
    }
    if (v.waited >= v.next && v.waited < known
        && boundaries_[static_cast<std::size_t>(v.waited)] < keep)
        keep = boundaries_[static_cast<std::size_t>(v.waited)];
    if (readers < keep)
        keep = readers;
    while (!blocks_.empty() && blocks_start_ + split_.part <= keep) {
        blocks_.pop_front();
        blocks_start_ += split_.part;
    }
}

void split_loop::drop_behind(std::int64_t position) {
    // The writer's run reads at `position`: whatever starts before it can no
    // longer be handed on to, so the runs and parts there are given up.
    const auto known = static_cast<std::int64_t>(boundaries_.size());
    const auto v = queue_.look([&](const job_queue<segment>::view& now, std::int64_t part, bool) {
        if (part < 0 || part == now.waited || dead(part))
            return;
        if (part < known && boundaries_[static_cast<std::size_t>(part)] < position)
            kill(part);
    });
    std::int64_t skip = v.next > skipped_below_ ? v.next : skipped_below_;
    while (skip < known && skip != v.waited
           && boundaries_[static_cast<std::size_t>(skip)] < position)
        ++skip;
    skipped_below_ = skip;
    queue_.skip_to(skip);
    data_wake_.notify_all();
    queue_.wake();  // runs waiting to learn whether the writer takes them
}

// Waits until the bytes at `position` are loaded (true), or until the reading
// of `part` ends there (false; `error` is the failure, 0 at the input's end).
bool split_loop::wait_for_bytes(std::int64_t part, std::int64_t position,
                                std::unique_lock<std::mutex>& lock, int& error) {
    part_run& r = run_of(part);
    for (;;) {
        error = ECANCELED;
        if (queue_.stopped() || dead(part))
            return false;
        if (position < loaded_end_)
            return true;
        error = stream_error_;
        if (stream_ended_)
            return false;
        const bool writers = part == queue_.waited_job();
        const bool claimed = claims_.count(part) != 0;
        if (writers || claimed) {
            // The writer needs these bytes (or will, from a run handed on
            // to): the loading makes room for the writer's if it must.
            if (writers) {
                writer_starved_ = true;
                writer_at_      = position;
                loader_wake_.notify_one();
            }
        } else if (static_cast<int>(blocks_.size()) >= block_cap_) {
            // Reading on would hold more than the blocks allowed: a run the
            // writer does not wait for gives up instead.
            kill(part);
            error = ECANCELED;
            return false;
        }
        r.cursor = position;
        if (claimed)
            ++claimed_waiting_;
        ++data_waiters_;
        data_wake_.wait(lock);
        --data_waiters_;
        if (claimed)
            --claimed_waiting_;
    }
}

int split_loop::stream_read(std::int64_t part, std::int64_t position, void* data, std::size_t size,
                            std::size_t& count) {
    count = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    if (int error = 0; !wait_for_bytes(part, position, lock, error))
        return error;
    part_run& r = run_of(part);
    if (position < blocks_start_) {
        kill(part);  // let go already: this run can no longer be needed
        return ECANCELED;
    }
    const auto index = static_cast<std::size_t>((position - blocks_start_) / split_.part);
    const std::vector<std::uint8_t>& block = blocks_[index];
    const auto offset                      = static_cast<std::size_t>(position - blocks_start_
                                                 - static_cast<std::int64_t>(index) * split_.part);
    const std::size_t left                 = block.size() - offset;
    count                                  = left < size ? left : size;
    std::memcpy(data, block.data() + offset, count);
    const std::int64_t before_block = r.cursor < 0 ? -1 : (r.cursor - blocks_start_) / split_.part;
    r.cursor                        = position + static_cast<std::int64_t>(count);
    if ((r.cursor - blocks_start_) / split_.part != before_block)
        loader_wake_.notify_one();
    return 0;
}

// Waits until the next block may be loaded; false once the run is stopped.
bool split_loop::wait_for_room() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        release_blocks();
        if (queue_.stopped())
            return false;
        if (static_cast<int>(blocks_.size()) < block_cap_)
            return true;
        // A run handed on to waits for bytes while the run the writer waits
        // for has no worker yet (every worker may be such a run): it reads
        // on, so that a worker comes free.
        if (claimed_waiting_ > 0 && !queue_.taken(queue_.waited_job()))
            return true;
        if (writer_starved_) {
            drop_behind(writer_at_);
            release_blocks();
            // The writer's own bytes may be more than the blocks allowed (a
            // game longer than they hold): it reads on.
            if (static_cast<int>(blocks_.size()) >= block_cap_)
                return true;
            continue;
        }
        loader_wake_.wait(lock);
    }
}

// Reads one block of the input; returns the bytes kept.
std::size_t split_loop::load_block(std::vector<std::uint8_t>& block, int& error) {
    buffered_file& input = run_.pgn_file;
    block.resize(static_cast<std::size_t>(split_.part));
    std::size_t filled = 0;
    error              = 0;
    while (filled < block.size()) {
        std::size_t n = 0;
        if (input.source != nullptr)
            error = input.source->read(block.data() + filled, block.size() - filled, n);
        else
            error = os_read(input.file, block.data() + filled, block.size() - filled, n);
        filled += n;
        if (error != 0 || n == 0)
            break;
    }
    // A reader of the file itself loses the whole refill in which a read
    // fails: so many bytes are not given out here either, so that the
    // failure comes at the same place as on one thread.
    if (error != 0 && input.source == nullptr) {
        const std::int64_t unit = input.capacity;
        const std::int64_t end  = (loaded_end_ + static_cast<std::int64_t>(filled)) / unit * unit;
        filled = end > loaded_end_ ? static_cast<std::size_t>(end - loaded_end_) : 0;
    }
    block.resize(filled);
    return filled;
}

// Adds a block loaded and the boundaries found in it; the parts whose
// boundaries are known now are offered.
void split_loop::store_block(std::vector<std::uint8_t>& block, std::size_t filled, int error,
                             const std::vector<std::int64_t>& found) {
    const bool ended   = error != 0 || filled < static_cast<std::size_t>(split_.part);
    bool wake          = false;
    std::int64_t known = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!block.empty())
            blocks_.push_back(std::move(block));
        loaded_end_ += static_cast<std::int64_t>(filled);
        scan_floor_ = scanner_.earliest_pending();
        for (const std::int64_t place : found)
            while (static_cast<std::int64_t>(boundaries_.size()) * split_.part <= place)
                boundaries_.push_back(place);
        if (ended) {
            stream_ended_ = true;
            stream_error_ = error;
            if (error != 0 && run_.pgn_file.source != nullptr)
                stream_reason_.assign(run_.pgn_file.source->failure_reason());
            std::int64_t parts = (loaded_end_ + split_.part - 1) / split_.part;
            if (parts < 1)
                parts = 1;
            while (static_cast<std::int64_t>(boundaries_.size()) < parts)
                boundaries_.push_back(no_game_boundary);
            parts_ = parts;
        }
        writer_starved_ = false;
        wake            = data_waiters_ > 0;
        known           = static_cast<std::int64_t>(boundaries_.size());
    }
    // Only those who can go on are woken: readers waiting for bytes, and
    // takers when a part's boundary has come to be known.
    if (wake)
        data_wake_.notify_all();
    if (ended)
        queue_.close(parts_);
    queue_.offer(known);
}

void split_loop::load() {
    std::vector<std::int64_t> found;
    for (;;) {
        if (!wait_for_room())
            return;
        std::vector<std::uint8_t> block;
        int error                = 0;
        const std::size_t filled = load_block(block, error);
        found.clear();
        scanner_.scan(
            block.data(), block.size(),
            [](void* list, std::int64_t place) {
                static_cast<std::vector<std::int64_t>*>(list)->push_back(place);
            },
            &found);
        const bool ended = error != 0 || filled < static_cast<std::size_t>(split_.part);
        store_block(block, filled, error, found);
        if (ended)
            return;
    }
}

void split_loop::work() {
    worker_tools tools;
    std::int64_t part = 0;
    while (take(part))
        read_part(part, tools);
}

void split_loop::stop() {
    queue_.stop();
    { const std::lock_guard<std::mutex> lock(mutex_); }
    loader_wake_.notify_all();
    data_wake_.notify_all();
}

// Takes the game at `at` of a segment apart; returns the offset after it.
// The omission's line is made a line of the whole input.
std::size_t take_segment_game(const segment& seg, std::size_t at, std::int64_t line_base,
                              segment_game& game) {
    std::memcpy(&game.head, seg.data() + at, sizeof game.head);
    at += sizeof game.head;
    const auto* chars = reinterpret_cast<const char*>(seg.data());
    game.captured     = std::string_view(chars + at, game.head.message_bytes);
    at += game.head.message_bytes;
    game.players = std::string_view(chars + at, game.head.players_length);
    at += game.head.players_length;
    game.bytes = seg.data() + at;
    at += static_cast<std::size_t>(game.head.byte_count);
    game.text.reset();
    if (game.head.has_omission != 0) {
        std::memcpy(&game.why, seg.data() + at, sizeof game.why);
        at += sizeof game.why;
        // The run counts its lines from its first one.
        if (game.why.line > 0)
            game.why.line += line_base;
    }
    if (game.head.has_omission == 2) {
        std::uint32_t length = 0;
        std::memcpy(&length, seg.data() + at, sizeof length);
        at += sizeof length;
        game.text = std::string_view(chars + at, length);
        at += length;
    }
    return at;
}

bool split_loop::write_segment(const segment& seg, key_watch& keys, writer_course& course) {
    std::size_t at = 0;
    segment_game game;
    while (at < seg.size()) {
        if (stop_before_game(run_, keys, course.input_has_ended))
            return false;
        at = take_segment_game(seg, at, course.line_base, game);
        ++course.run_games;
        const entry_head& head = game.head;
        if (!write_settled_game(run_, game.captured, head.read_error,
                                {game.bytes, head.byte_count, game.players,
                                 head.has_omission != 0 ? &game.why : nullptr, game.text},
                                static_cast<game_outcome>(head.outcome)))
            return false;
        course.input_has_ended = head.input_ended != 0;
    }
    return true;
}

void split_loop::follow_handoff(writer_course& course) {
    const part_run& r = run_of(course.current);
    course.games_before += course.run_games;
    course.run_games = 0;
    // The next run counts its lines from the game it was handed.
    course.line_base += r.lines_read;
    course.current = queue_.successor(course.current);
    if (!streaming_) {
        queue_.pass(course.current);
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        queue_.pass(course.current);
    }
    wake_readers();
}

bool split_loop::write() {
    key_watch keys;
    writer_course course;
    for (;;) {
        segment seg;
        const auto step = queue_.next(course.current, seg);
        if (step == job_queue<segment>::step::piece) {
            const bool go = write_segment(seg, keys, course);
            recycle(seg);
            if (!go)
                return course.input_has_ended;
            continue;
        }
        if (step == job_queue<segment>::step::stopped)
            return course.input_has_ended;
        const part_run& r = run_of(course.current);
        if (r.end == run_end::handoff) {
            follow_handoff(course);
            continue;
        }
        // The run that read the input to its end (or failed) leaves the
        // reading state for the closing line, its game numbers made those
        // of the whole input.
        if (r.end == run_end::ended)
            take_over_open_text(run_, r.final, course.games_before);
        return course.input_has_ended;
    }
}

}  // namespace

bool plan_split(const buffered_file& pgn, int workers, input_split& split) {
    if (!pgn.file.is_open() || pgn.shared_base >= 0 || pgn.last_pos != -1 || workers < 1)
        return false;
    std::int64_t size     = 0;
    std::int64_t position = 0;
    if (os_regular_extent(pgn.file, size, position) != 0 || position >= size)
        return false;
    split.base        = position;
    split.size        = size - position;
    std::int64_t part = split.size / (std::int64_t{parts_per_worker} * workers);
    split.part        = part < min_part_length   ? min_part_length
                        : part > max_part_length ? max_part_length
                                                 : part;
    split.tail =
        split.part / tail_divisor > min_part_length ? split.part / tail_divisor : min_part_length;
    return true;
}

input_split stream_split(const buffered_file& pgn) {
    // A whole number of the reader's refills, so that a failed read falls
    // where it falls on one thread.
    const std::int64_t unit = pgn.capacity > 0 ? pgn.capacity : file_buffer_size;
    return {0, -1, (stream_part_length + unit - 1) / unit * unit};
}

void run_split_loop(run_state& run, int workers, const input_split& split) {
    if (split.size == 0 || split.part <= 0 || workers < 1) {
        run_game_loop(run);  // nothing to split
        return;
    }
    split_loop loop(run, workers, split);
    // A streamed input is read by a thread of its own; nothing is read
    // before it runs, so the one-thread loop can still take over.
    os_thread loader;
    if (split.size < 0 && !loader.start(&split_loop::load, &loop)) {
        run_game_loop(run);
        return;
    }
    const std::unique_ptr<os_thread[]> threads(new (std::nothrow)
                                                   os_thread[static_cast<std::size_t>(workers)]);
    int started = 0;
    while (threads && started < workers
           && threads[static_cast<std::size_t>(started)].start(&split_loop::work, &loop))
        ++started;
    if (started == 0 && split.size > 0) {
        // Nothing has been read: the one-thread loop starts from the beginning.
        run_game_loop(run);
        return;
    }
    // (A streamed input without a worker: the writer finds nothing and the
    // run ends with no game; only when no thread at all can be had.)
    const bool input_has_ended = started > 0 && loop.write();
    loop.stop();
    for (int i = 0; i < started; ++i)
        threads[static_cast<std::size_t>(i)].join();
    loader.join();
    finish_game_loop(run, input_has_ended);
}

}  // namespace konvert
