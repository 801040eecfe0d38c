// The ring of game slots of the parallel run, allocated once: the reading
// stage fills the slots in input order, worker threads play and encode the
// games in any order, and the writing stage empties them in input order.
// Games are numbered from 0 in input order; game k lives in slot k mod size
// from its reading until the writer releases it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/line_sink.h"
#include "driver/game_flow.h"
#include "pgn/game_reader.h"
#include "pgn/game_record.h"

namespace konvert {

// The console lines of one game, kept in order until the writer puts them
// out. The buffer keeps its room from game to game, so only a game with
// more lines than any before it makes it grow.
class captured_lines final : public line_sink {
  public:
    captured_lines();
    void write_line(std::string_view text) override;
    // Hands every line, in order, to `sink`.
    void replay(line_sink& sink) const;
    void clear() { text_.clear(); }
    // The lines as kept, for replay_lines.
    std::string_view text() const { return text_; }
    bool empty() const { return text_.empty(); }

  private:
    // Each line as its length (4 bytes) and its characters: a line may hold
    // any byte.
    std::string text_;
};

// Hands every line of a captured text (captured_lines::text), in order, to
// `sink`.
void replay_lines(std::string_view captured, line_sink& sink);

struct game_slot {
    game_record game;
    move_words words;
    captured_lines messages;       // from the reading, then from playing and encoding
    bool input_ended     = false;  // the input was used up while reading this game
    int read_error       = 0;      // the error number of a failed read, 0 for none
    game_outcome outcome = game_outcome::ignored;
    omission why;  // for an omitted game, when the run reports them
    // The number of the game last finished in this slot, -1 for none.
    std::atomic<std::int64_t> finished{-1};
};

// State that one stage changes and others look at lies on a cache line of its
// own, so that a change by one stage does not slow down the others' work.
inline constexpr std::size_t cache_line = 64;

// Waiting until a condition holds, for the stages of the ring. The state
// that a condition reads is atomic; whoever changes it calls wake_one or
// wake_all afterwards, which costs a system call only when someone sleeps.
// A waiter that may spin looks again for some microseconds before it goes to
// sleep: games come and go every few microseconds, and each sleeper would cost
// the stage that wakes it a system call.
class alignas(cache_line) waiting_room {
  public:
    template <typename Ready>
    void wait_until(Ready ready, bool may_spin) {
        if (ready())
            return;
        if (may_spin) {
            // A spinner looks at the condition again after it leaves the
            // count, so a change that sees it counted need not wake it.
            spinners_.fetch_add(1);
            const bool seen = spin_until(ready);
            spinners_.fetch_sub(1);
            if (seen)
                return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // Counted before the last look at the condition: a change made after
        // that look sees the sleeper and wakes it.
        sleepers_.fetch_add(1);
        while (!ready())
            wake_.wait(lock);
        sleepers_.fetch_sub(1);
    }
    void wake_one();
    void wake_all();
    // The waiters that are still spinning: each sees a change without a wake.
    int spinners() const { return spinners_.load(); }

  private:
    template <typename Ready>
    static bool spin_until(Ready& ready) {
        const std::int64_t deadline = spin_deadline();
        do {
            for (int i = 0; i < 16; ++i) {
                spin_pause();
                if (ready())
                    return true;
            }
        } while (clock_ticks() < deadline);
        return false;
    }
    static std::int64_t clock_ticks();
    static std::int64_t spin_deadline();
    static void spin_pause();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<int> sleepers_{0};
    std::atomic<int> spinners_{0};
};

class game_ring {
  public:
    explicit game_ring(int size);
    game_ring(const game_ring&)            = delete;
    game_ring& operator=(const game_ring&) = delete;

    // False when the slots could not be allocated.
    bool ok() const { return slots_ != nullptr; }
    int size() const { return size_; }
    game_slot& slot(std::int64_t game) { return slots_[static_cast<std::size_t>(game % size_)]; }

    // The reading stage. Waits until the slot of `game` is free; false once
    // the ring is stopped.
    bool wait_for_room(std::int64_t game);
    // `game`, the next in order, has been read into its slot; `last`: no
    // game follows it.
    void publish(std::int64_t game, bool last);

    // The workers. Takes the next game read and not yet taken; false once the
    // ring is stopped or every game up to the last one has been taken.
    bool take(std::int64_t& game);
    // `game` is played and encoded.
    void finish(std::int64_t game);

    // The writing stage. Waits until `game` is finished; the reader and the
    // workers bring every game up to the last one unless the ring is stopped
    // (which only the writer does).
    void wait_finished(std::int64_t game);
    // `game` is written and its slot free again.
    void release(std::int64_t game);
    // Ends the reading and the taking of games; the stages see it at their
    // next step.
    void stop();
    bool stopped() const { return stopped_.load(); }

  private:
    int size_;
    std::unique_ptr<game_slot[]> slots_;
    // Changed by the reader.
    alignas(cache_line) std::atomic<std::int64_t> read_{0};  // games read
    std::atomic<bool> read_all_{false};                      // the last game is among them
    // The reader, finding the ring full, sleeps until this many games are
    // written (a quarter of the ring is free), not one wake per game.
    std::atomic<std::int64_t> room_wanted_{0};
    // Changed by the workers.
    alignas(cache_line) std::atomic<std::int64_t> taken_{0};  // games taken
    // Changed by the writer.
    alignas(cache_line) std::atomic<std::int64_t> released_{0};  // games written
    // The game the writer waits for: only its finish wakes the writer.
    std::atomic<std::int64_t> writer_wants_{-1};
    std::atomic<bool> stopped_{false};
    waiting_room reader_room_;
    waiting_room worker_room_;
    waiting_room writer_room_;
};

}  // namespace konvert
