// Numbered jobs for a pool of worker threads and one writer.
//
// Jobs are numbered from 0. The workers take them in that order; the writer
// takes their results in that order too, job after job, each job's results as
// they come (a worker may hand a long job's results over in pieces, so that
// the writer follows it closely). At most `in_flight` jobs are held at a time:
// job k is taken (or filled by a producer) only once the writer has passed
// job k - in_flight and that job's worker has let it go, so the memory of a
// run stays bounded however fast the workers are. The client keeps each job's
// input and result in a ring of its own of `in_flight` entries, entry k %
// in_flight for job k: the queue's lock orders every write a thread makes
// there before its call here against every read after the matching call on
// another thread.
//
// A job's worker names, when it lets the job go, the job whose results the
// writer takes next (its successor): normally the next job, a later one when
// this job's results cover those between, none when the output ends with
// it. The jobs the writer skips are still finished by their workers, and
// their results dropped.
//
// stop() ends the run from any side: every wait returns at once, and no job
// is taken any more. A failure is a job's result like any other: the writer
// meets it in order and stops the run there, so that everything before it
// goes out and nothing after it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace konvert {

// What a job hands the writer besides its end; none by default.
struct no_pieces {};

template <class Piece = no_pieces>
class job_queue {
  public:
    static constexpr std::int64_t no_job = -1;

    // What the writer finds for the job it waits for.
    enum class step : std::uint8_t {
        piece,     // a piece of its results
        finished,  // every piece was taken, and its worker let it go
        stopped,   // the run was stopped
    };

    explicit job_queue(int in_flight)
        : in_flight_(in_flight < 1 ? 1 : in_flight), slots_(static_cast<std::size_t>(in_flight_)) {}
    job_queue(const job_queue&)            = delete;
    job_queue& operator=(const job_queue&) = delete;

    int in_flight() const { return in_flight_; }
    // The entry of the client's ring that belongs to `job`.
    std::size_t entry(std::int64_t job) const { return static_cast<std::size_t>(job % in_flight_); }

    // ---- The producer's side: which jobs exist.

    // Jobs below `count` may be taken (a smaller count than before changes nothing).
    void offer(std::int64_t count);
    // No job at or beyond `count` comes; the workers' takes then end there.
    void close(std::int64_t count);
    // Waits until the entry of `job` may be filled (the job `in_flight`
    // before it is passed and let go); false once stopped.
    bool wait_room(std::int64_t job);

    // ---- The workers' side.

    // Takes the next job, waiting until it is offered and has room; false once
    // stopped or every job is taken.
    bool take(std::int64_t& job);
    // Hands a piece of the job's results to the writer.
    void publish(std::int64_t job, Piece&& piece);
    // Lets the job go: it has no more results, and the writer goes on with
    // `successor` after it (no_job: the output ends with it).
    void finish(std::int64_t job, std::int64_t successor);
    void finish(std::int64_t job) { finish(job, job + 1); }
    // Gives up the jobs before `job` not taken yet: no take returns them. It
    // stops at the job the writer waits for (waited_job) if that one is not
    // taken yet, and that one is taken whenever it comes to be waited for.
    void skip_to(std::int64_t job);

    // ---- The writer's side.

    // The next piece of `job`'s results, or its end; `job` is the writer's
    // (see pass).
    step next(std::int64_t job, Piece& piece);
    // The job a finished job named to follow it.
    std::int64_t successor(std::int64_t job);
    // The writer goes on with `job` (later than its last): the jobs before it
    // are passed, their entries come free once their workers let them go.
    void pass(std::int64_t job);

    // ---- Either side.

    // The job the writer takes results from; every job before it is passed.
    // Read without the lock: a stale answer is an earlier job.
    std::int64_t writer_job() const { return writer_.load(std::memory_order_relaxed); }
    // The job whose worker the writer will wait for: its own, or, where that
    // one is let go, the first along the successors that is not.
    std::int64_t waited_job();
    // Whether `job` has been taken (and is not passed so long that its entry
    // holds a later job), and whether it is taken and not let go yet.
    bool taken(std::int64_t job);
    bool held(std::int64_t job);
    // The jobs before this one have been taken.
    std::int64_t next_job();
    // What a look at the whole queue sees at one moment.
    struct view {
        std::int64_t next;    // next_job()
        std::int64_t waited;  // waited_job()
    };
    // Calls visit(view, job, held) for the last job taken in each entry (none:
    // no_job), all under the lock, so that no job is taken or let go
    // meanwhile; `visit` must not call the queue.
    template <class Visit>
    view look(Visit visit);
    // Waits until the writer has come to `job` or gone past it, or until
    // `give_up()` (evaluated under the lock; whoever makes it true calls
    // wake()); true when the writer is at `job` and nothing gave up.
    template <class Test>
    bool wait_for_writer(std::int64_t job, Test give_up);
    // Wakes every wait, for a condition of the client's that has changed.
    void wake();

    void stop();
    bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

  private:
    struct slot {
        std::int64_t job       = no_job;  // the last job taken here
        bool held              = false;   // taken and not let go
        std::int64_t successor = no_job;
        std::deque<Piece> pieces;
    };

    slot& at(std::int64_t job) { return slots_[entry(job)]; }
    bool has_room(std::int64_t job) const;
    bool can_take();
    std::int64_t waited_locked() const;
    void wake_all_locked();

    const int in_flight_;
    std::mutex mutex_;
    std::condition_variable take_wake_;    // the workers waiting for a job
    std::condition_variable room_wake_;    // the producer waiting for room
    std::condition_variable writer_wake_;  // the writer waiting for results
    std::condition_variable passed_wake_;  // those waiting for the writer to come
    std::vector<slot> slots_;
    std::int64_t offered_    = 0;
    std::int64_t closed_     = INT64_MAX;  // no job at or beyond this
    std::int64_t next_       = 0;          // the next job to be taken
    std::int64_t skip_floor_ = 0;          // jobs before this not taken yet are given up
    std::atomic<std::int64_t> writer_{0};
    std::atomic<bool> stopped_{false};
};

// ---- Implementation.

template <class Piece>
bool job_queue<Piece>::has_room(std::int64_t job) const {
    const std::int64_t writer = writer_.load(std::memory_order_relaxed);
    const slot& s             = slots_[entry(job)];
    return job < writer + in_flight_ && s.job < writer && !s.held;
}

template <class Piece>
bool job_queue<Piece>::can_take() {
    // Jobs given up are not taken, unless the writer waits for one.
    if (next_ < skip_floor_ && next_ != waited_locked())
        next_ = skip_floor_;
    return next_ >= closed_ || (next_ < offered_ && has_room(next_));
}

template <class Piece>
void job_queue<Piece>::wake_all_locked() {
    take_wake_.notify_all();
    room_wake_.notify_all();
    writer_wake_.notify_all();
    passed_wake_.notify_all();
}

template <class Piece>
void job_queue<Piece>::offer(std::int64_t count) {
    std::int64_t added = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (count > closed_)
            count = closed_;
        added    = count - offered_;
        offered_ = count > offered_ ? count : offered_;
    }
    // One taker for one job; each taker passes the wake on while there is more.
    if (added == 1)
        take_wake_.notify_one();
    else if (added > 1)
        take_wake_.notify_all();
}

template <class Piece>
void job_queue<Piece>::close(std::int64_t count) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closed_ = count;
        if (offered_ > count)
            offered_ = count;
    }
    take_wake_.notify_all();
}

template <class Piece>
bool job_queue<Piece>::wait_room(std::int64_t job) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_wake_.wait(lock, [&] { return stopped() || has_room(job); });
    return !stopped();
}

template <class Piece>
bool job_queue<Piece>::take(std::int64_t& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    take_wake_.wait(lock, [&] { return stopped() || can_take(); });
    if (stopped() || next_ >= closed_) {
        take_wake_.notify_one();  // so that every taker leaves
        return false;
    }
    job     = next_++;
    slot& s = at(job);
    s.job   = job;
    s.held  = true;
    s.pieces.clear();
    s.successor = no_job;
    if (can_take())
        take_wake_.notify_one();
    return true;
}

template <class Piece>
void job_queue<Piece>::publish(std::int64_t job, Piece&& piece) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        at(job).pieces.push_back(static_cast<Piece&&>(piece));
    }
    writer_wake_.notify_one();
}

template <class Piece>
void job_queue<Piece>::finish(std::int64_t job, std::int64_t successor) {
    bool frees     = false;
    bool can_go_on = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        slot& s     = at(job);
        s.held      = false;
        s.successor = successor;
        // An entry the writer has passed comes free now.
        frees     = job < writer_.load(std::memory_order_relaxed);
        can_go_on = frees && can_take();
    }
    writer_wake_.notify_one();
    if (can_go_on)
        take_wake_.notify_one();
    if (frees)
        room_wake_.notify_all();
}

template <class Piece>
void job_queue<Piece>::skip_to(std::int64_t job) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // The job the writer waits for, not taken yet, is never given up.
        const std::int64_t waited = waited_locked();
        if (waited >= next_ && waited < job)
            job = waited;
        if (job > skip_floor_)
            skip_floor_ = job;
    }
    take_wake_.notify_all();
}

template <class Piece>
typename job_queue<Piece>::step job_queue<Piece>::next(std::int64_t job, Piece& piece) {
    std::unique_lock<std::mutex> lock(mutex_);
    slot& s = at(job);
    writer_wake_.wait(
        lock, [&] { return stopped() || (s.job == job && (!s.pieces.empty() || !s.held)); });
    if (stopped())
        return step::stopped;
    if (!s.pieces.empty()) {
        piece = static_cast<Piece&&>(s.pieces.front());
        s.pieces.pop_front();
        return step::piece;
    }
    return step::finished;
}

template <class Piece>
std::int64_t job_queue<Piece>::successor(std::int64_t job) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const slot& s = at(job);
    return s.job == job && !s.held ? s.successor : no_job;
}

template <class Piece>
void job_queue<Piece>::pass(std::int64_t job) {
    bool can_go_on = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        writer_.store(job, std::memory_order_relaxed);
        can_go_on = can_take();
    }
    // Only a taker that can go on is woken (it passes the wake on).
    if (can_go_on)
        take_wake_.notify_one();
    room_wake_.notify_all();
    passed_wake_.notify_all();
}

template <class Piece>
std::int64_t job_queue<Piece>::waited_locked() const {
    std::int64_t job = writer_.load(std::memory_order_relaxed);
    // A chain longer than the ring would come back to a job passed already.
    for (int steps = 0; steps <= in_flight_; ++steps) {
        const slot& s = slots_[entry(job)];
        if (s.job != job || s.held || s.successor == no_job)
            break;
        job = s.successor;
    }
    return job;
}

template <class Piece>
std::int64_t job_queue<Piece>::waited_job() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return waited_locked();
}

template <class Piece>
bool job_queue<Piece>::taken(std::int64_t job) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return at(job).job == job;
}

template <class Piece>
std::int64_t job_queue<Piece>::next_job() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return next_;
}

template <class Piece>
template <class Visit>
typename job_queue<Piece>::view job_queue<Piece>::look(Visit visit) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const view v{next_, waited_locked()};
    for (const slot& s : slots_)
        visit(v, s.job, s.held);
    return v;
}

template <class Piece>
bool job_queue<Piece>::held(std::int64_t job) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const slot& s = at(job);
    return s.job == job && s.held;
}

template <class Piece>
template <class Test>
bool job_queue<Piece>::wait_for_writer(std::int64_t job, Test give_up) {
    std::unique_lock<std::mutex> lock(mutex_);
    passed_wake_.wait(lock, [&] { return stopped() || writer_job() >= job || give_up(); });
    return !stopped() && writer_job() == job && !give_up();
}

template <class Piece>
void job_queue<Piece>::wake() {
    { const std::lock_guard<std::mutex> lock(mutex_); }
    wake_all_locked();
}

template <class Piece>
void job_queue<Piece>::stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopped_.store(true, std::memory_order_relaxed);
    }
    wake_all_locked();
}

}  // namespace konvert
