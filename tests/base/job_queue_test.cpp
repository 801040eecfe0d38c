// The job queue with real threads: the writer sees every job's pieces in
// order whatever the workers' speeds, no more jobs than the ring holds are
// alive at once, and a stop or a failure from any side ends every thread.
// A hang shows as the test's timeout; the ThreadSanitizer build runs these
// too.
#include "base/job_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace konvert {
namespace {

using queue = job_queue<std::int64_t>;

// Work of a length that varies from job to job, so that later jobs often
// finish before earlier ones.
void busy(std::int64_t job, int scale) {
    volatile std::uint64_t x = static_cast<std::uint64_t>(job);
    const int rounds         = static_cast<int>((job * 7919) % 13) * scale;
    for (int i = 0; i < rounds; ++i)
        x = x * 6364136223846793005u + 1442695040888963407u;
}

// How many jobs are alive (taken and not yet passed by the writer), and the
// most there ever were.
struct alive_count {
    std::atomic<int> now{0};
    std::atomic<int> most{0};
    void up() {
        const int n = ++now;
        int m       = most.load();
        while (n > m && !most.compare_exchange_weak(m, n)) {
        }
    }
    void down() { --now; }
};

void join_all(std::vector<std::thread>& threads) {
    for (std::thread& t : threads)
        t.join();
}

struct order_case {
    std::string name;
    int workers;
    int in_flight;
    std::int64_t jobs;
    int pieces;  // per job
    int scale;   // of the work per job
};

class job_order : public testing::TestWithParam<order_case> {};

TEST_P(job_order, the_writer_sees_every_piece_in_order_within_the_ring) {
    const order_case& c = GetParam();
    queue q(c.in_flight);
    q.close(c.jobs);
    q.offer(c.jobs);
    alive_count alive;
    std::vector<std::thread> workers;
    for (int w = 0; w < c.workers; ++w)
        workers.emplace_back([&] {
            std::int64_t job = 0;
            while (q.take(job)) {
                alive.up();
                for (int p = 0; p < c.pieces; ++p) {
                    busy(job + p, c.scale);
                    std::int64_t piece = job * 100 + p;
                    q.publish(job, std::move(piece));
                }
                q.finish(job);
            }
        });
    std::int64_t seen = 0;
    bool in_order     = true;
    for (std::int64_t job = 0; job < c.jobs; ++job) {
        std::int64_t piece = 0;
        int p              = 0;
        queue::step s;
        while ((s = q.next(job, piece)) == queue::step::piece) {
            in_order = in_order && piece == job * 100 + p;
            ++p;
            ++seen;
        }
        ASSERT_EQ(s, queue::step::finished);
        ASSERT_EQ(p, c.pieces) << "job " << job;
        EXPECT_EQ(q.successor(job), job + 1);
        alive.down();
        q.pass(job + 1);
    }
    q.stop();
    join_all(workers);
    EXPECT_TRUE(in_order);
    EXPECT_EQ(seen, c.jobs * c.pieces);
    EXPECT_LE(alive.most.load(), c.in_flight);
    EXPECT_GE(alive.most.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(job_queue, job_order,
                         testing::Values(order_case{"one_worker", 1, 4, 500, 3, 50},
                                         order_case{"one_worker_ring_of_one", 1, 1, 200, 2, 10},
                                         order_case{"eight_workers", 8, 18, 2000, 3, 200},
                                         order_case{"more_workers_than_the_ring", 8, 3, 1000, 1,
                                                    50},
                                         order_case{"many_tiny_jobs", 4, 10, 20000, 1, 0},
                                         order_case{"jobs_without_pieces", 4, 6, 5000, 0, 5}),
                         [](const testing::TestParamInfo<order_case>& p) { return p.param.name; });

// A job whose results cover the jobs after it names a later successor: the
// writer goes there, and the jobs between are still taken and let go.
TEST(job_queue, the_writer_follows_the_successors_past_jobs_it_skips) {
    constexpr std::int64_t jobs = 3000;
    queue q(8);
    q.offer(jobs);
    q.close(jobs);
    std::atomic<std::int64_t> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            std::int64_t job = 0;
            while (q.take(job)) {
                busy(job, 20);
                std::int64_t piece = job;
                q.publish(job, std::move(piece));
                q.finish(job, job % 3 == 0 ? job + 3 : job + 1);
                ++finished;
            }
        });
    std::vector<std::int64_t> written;
    for (std::int64_t job = 0; job < jobs;) {
        std::int64_t piece = 0;
        while (q.next(job, piece) == queue::step::piece)
            written.push_back(piece);
        const std::int64_t after = q.successor(job);
        q.pass(after);
        job = after;
    }
    // Every job is taken and let go, the skipped ones too: the workers
    // leave once the last one is taken, without a stop.
    join_all(workers);
    std::vector<std::int64_t> expected;
    for (std::int64_t job = 0; job < jobs; job += 3)
        expected.push_back(job);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(finished.load(), jobs);
}

// A failed job is a result the writer meets in order: everything before it
// goes out, nothing after it, and the run ends with every thread back.
TEST(job_queue, a_failure_ends_the_run_after_the_jobs_before_it) {
    constexpr std::int64_t failing = 777;
    for (const int workers : {1, 6}) {
        queue q(2 * workers + 2);
        q.offer(1000000);  // far more than are ever taken
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w)
            threads.emplace_back([&] {
                std::int64_t job = 0;
                while (q.take(job)) {
                    busy(job, 10);
                    std::int64_t piece = job == failing ? -1 : job;
                    q.publish(job, std::move(piece));
                    q.finish(job, job == failing ? queue::no_job : job + 1);
                }
            });
        std::int64_t job  = 0;
        bool in_order     = true;
        std::int64_t last = 0;
        for (;;) {
            std::int64_t piece = 0;
            while (q.next(job, piece) == queue::step::piece) {
                in_order = in_order && (piece == job || (piece == -1 && job == failing));
                last     = piece;
            }
            const std::int64_t after = q.successor(job);
            if (after == queue::no_job)
                break;
            q.pass(after);
            job = after;
        }
        q.stop();
        join_all(threads);
        EXPECT_TRUE(in_order) << workers << " workers";
        EXPECT_EQ(job, failing) << workers << " workers";
        EXPECT_EQ(last, -1) << workers << " workers";
    }
}

enum class stopper { writer, worker, producer };

struct stop_case {
    std::string name;
    stopper who;
    int workers;
};

class job_stop : public testing::TestWithParam<stop_case> {};

// A stop wakes every wait: workers waiting for a job or for room, the
// writer waiting for results, the producer waiting for room, and those
// waiting for the writer to come.
TEST_P(job_stop, wakes_every_thread_wherever_it_waits) {
    const stop_case& c             = GetParam();
    constexpr std::int64_t stop_at = 300;
    queue q(4);
    std::atomic<bool> writer_stopped{false};
    std::vector<std::thread> threads;
    // The producer offers one job at a time, as a reader of an input would.
    threads.emplace_back([&] {
        for (std::int64_t job = 0;; ++job) {
            if (!q.wait_room(job))
                return;
            if (c.who == stopper::producer && job == stop_at) {
                q.stop();
                return;
            }
            q.offer(job + 1);
        }
    });
    for (int w = 0; w < c.workers; ++w)
        threads.emplace_back([&] {
            std::int64_t job = 0;
            while (q.take(job)) {
                if (c.who == stopper::worker && job == stop_at) {
                    q.stop();
                    break;
                }
                // Odd jobs wait for the writer to come to them first; the
                // stop must end that wait too.
                if (job % 2 == 1 && !q.wait_for_writer(job, [] { return false; })) {
                    q.finish(job);
                    break;
                }
                std::int64_t piece = job;
                q.publish(job, std::move(piece));
                q.finish(job);
            }
        });
    std::int64_t job = 0;
    for (;; ++job) {
        if (c.who == stopper::writer && job == stop_at) {
            q.stop();
            break;
        }
        std::int64_t piece = 0;
        queue::step s;
        while ((s = q.next(job, piece)) == queue::step::piece)
            ASSERT_EQ(piece, job);
        if (s == queue::step::stopped) {
            writer_stopped = true;
            break;
        }
        q.pass(job + 1);
    }
    join_all(threads);
    EXPECT_TRUE(q.stopped());
    EXPECT_LE(job, stop_at);
    EXPECT_EQ(writer_stopped.load(), c.who != stopper::writer);
}

INSTANTIATE_TEST_SUITE_P(job_queue, job_stop,
                         testing::Values(stop_case{"by_the_writer", stopper::writer, 1},
                                         stop_case{"by_the_writer_many", stopper::writer, 8},
                                         stop_case{"by_a_worker", stopper::worker, 1},
                                         stop_case{"by_a_worker_many", stopper::worker, 8},
                                         stop_case{"by_the_producer", stopper::producer, 1},
                                         stop_case{"by_the_producer_many", stopper::producer, 8}),
                         [](const testing::TestParamInfo<stop_case>& p) { return p.param.name; });

// A producer fills each job's entry of its own ring once there is room: no
// entry is filled again before its job's result is written.
TEST(job_queue, a_producer_never_overwrites_an_entry_still_in_use) {
    constexpr int in_flight     = 5;
    constexpr std::int64_t jobs = 20000;
    queue q(in_flight);
    std::vector<std::int64_t> input(in_flight, -1);
    std::vector<std::int64_t> output(in_flight, -1);
    std::vector<std::thread> threads;
    for (int w = 0; w < 3; ++w)
        threads.emplace_back([&] {
            std::int64_t job = 0;
            while (q.take(job)) {
                busy(job, 5);
                output[q.entry(job)] = input[q.entry(job)] * 2;
                q.finish(job);
            }
        });
    std::int64_t filled = 0;
    bool right          = true;
    for (std::int64_t job = 0; job < jobs; ++job) {
        // Fill as far ahead as the ring allows, then write the oldest.
        while (filled < jobs && filled < job + in_flight) {
            ASSERT_TRUE(q.wait_room(filled));
            input[q.entry(filled)] = filled;
            q.offer(++filled);
        }
        std::int64_t piece = 0;
        ASSERT_EQ(q.next(job, piece), queue::step::finished);
        right = right && output[q.entry(job)] == job * 2;
        q.pass(job + 1);
    }
    q.close(jobs);
    join_all(threads);
    EXPECT_TRUE(right);
}

// Jobs given up are not taken; the giving up stops at the job the writer's
// chain of successors waits for, which must still be read.
TEST(job_queue, jobs_given_up_are_not_taken_but_the_one_the_writer_waits_for_is) {
    queue q(8);
    q.offer(20);
    q.close(20);
    std::int64_t job = -1;
    ASSERT_TRUE(q.take(job));
    EXPECT_EQ(job, 0);
    q.skip_to(2);  // the writer waits for job 0, taken already
    ASSERT_TRUE(q.take(job));
    EXPECT_EQ(job, 2);
    q.finish(0, 5);  // the writer goes from job 0 to job 5
    q.finish(2, queue::no_job);
    EXPECT_EQ(q.waited_job(), 5);
    q.skip_to(9);
    ASSERT_TRUE(q.take(job));
    EXPECT_EQ(job, 5);
    EXPECT_TRUE(q.held(5));
    q.finish(5);
    ASSERT_TRUE(q.take(job));
    EXPECT_EQ(job, 6);
    q.stop();
    EXPECT_FALSE(q.take(job));
}

// A look sees which job each entry holds and whether its worker still has
// it, with the next job to be taken and the one the writer waits for.
TEST(job_queue, a_look_sees_every_entry_at_one_moment) {
    queue q(3);
    q.offer(10);
    std::int64_t job = -1;
    ASSERT_TRUE(q.take(job));
    ASSERT_TRUE(q.take(job));
    q.finish(0, 1);
    std::vector<std::pair<std::int64_t, bool>> seen;
    const queue::view v =
        q.look([&](const queue::view&, std::int64_t j, bool held) { seen.emplace_back(j, held); });
    EXPECT_EQ(v.next, 2);
    EXPECT_EQ(v.waited, 1);
    const std::vector<std::pair<std::int64_t, bool>> expected{
        {0, false}, {1, true}, {queue::no_job, false}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(q.next_job(), 2);
    EXPECT_TRUE(q.taken(0));
    EXPECT_FALSE(q.held(0));
    EXPECT_TRUE(q.held(1));
    EXPECT_FALSE(q.taken(2));
    // Once the writer is past job 0 and job 3 is taken in its entry, job 0
    // is no longer there.
    q.pass(1);
    ASSERT_TRUE(q.take(job));
    ASSERT_TRUE(q.take(job));
    EXPECT_EQ(job, 3);
    EXPECT_FALSE(q.taken(0));
    EXPECT_TRUE(q.taken(3));
}

// A run waiting for the writer to come to it learns whether it does: true
// when the writer arrives at its job, false when the writer goes past it or
// when the client's own test gives up (told by wake()).
TEST(job_queue, a_wait_for_the_writer_ends_when_it_comes_passes_or_is_given_up) {
    queue q(8);
    std::atomic<bool> given_up{false};
    bool arrived = false, passed = true, abandoned = true;
    std::thread a([&] { arrived = q.wait_for_writer(2, [] { return false; }); });
    std::thread b([&] { passed = q.wait_for_writer(3, [] { return false; }); });
    std::thread c([&] { abandoned = q.wait_for_writer(6, [&] { return given_up.load(); }); });
    q.pass(2);
    a.join();
    q.pass(4);
    b.join();
    given_up = true;
    q.wake();
    c.join();
    EXPECT_TRUE(arrived);
    EXPECT_FALSE(passed);
    EXPECT_FALSE(abandoned);
}

}  // namespace
}  // namespace konvert
