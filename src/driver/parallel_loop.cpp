// The parallel game loop: a reading thread, worker threads, and the writer
// on the calling thread.
#include "driver/parallel_loop.h"

#include <cstdint>
#include <memory>
#include <new>

#include "driver/game_loop.h"
#include "driver/game_ring.h"
#include "driver/split_loop.h"
#include "platform/key_watch.h"
#include "platform/os_thread.h"

namespace konvert {

namespace {

constexpr int slots_per_worker = 32;
constexpr int min_ring_size    = 64;
constexpr int max_ring_size    = 1024;

struct reading_stage {
    game_ring& ring;
    buffered_file& pgn_file;
    pgn_reader& reader;
};

// The reading thread: the text of one game after another into the slots,
// until the input ends, a read fails, or the ring is stopped.
void read_games(void* context) {
    reading_stage& stage = *static_cast<reading_stage*>(context);
    for (std::int64_t game = 0; stage.ring.wait_for_room(game); ++game) {
        game_slot& slot = stage.ring.slot(game);
        slot.messages.clear();
        read_game_text(stage.pgn_file, stage.reader, slot.game, slot.words, slot.messages);
        // This thread's own failure record: it holds only the reads of the
        // PGN file, so a failure in it belongs to this game.
        slot.read_error  = io_failure.failed ? io_failure.error : 0;
        slot.input_ended = input_ended(stage.reader);
        const bool last  = slot.read_error != 0 || slot.input_ended;
        stage.ring.publish(game, last);
        if (last)
            return;
    }
}

// A worker thread: the rest of read_pgn_game and settle_game for each game
// it takes, their lines behind those of the reading.
void settle_games(void* context) {
    game_ring& ring   = *static_cast<game_ring*>(context);
    std::int64_t game = 0;
    while (ring.take(game)) {
        game_slot& slot = ring.slot(game);
        if (!slot.game.omitted)
            play_game(slot.game, slot.words, slot.messages);
        // A game whose reading failed is not settled: the writer shows its
        // lines and stops there.
        if (slot.read_error == 0)
            slot.outcome = settle_game(slot.game, slot.input_ended, slot.messages);
        ring.finish(game);
    }
}

// The writer: the steps of the one-thread loop for each game in input order.
// Returns whether the input ended with the last game it took.
bool write_games(run_state& run, game_ring& ring) {
    key_watch keys;
    bool input_has_ended = false;
    for (std::int64_t game = 0; !stop_before_game(run, keys, input_has_ended); ++game) {
        ring.wait_finished(game);
        game_slot& slot         = ring.slot(game);
        const game_record& read = slot.game;
        if (!write_settled_game(run, slot.messages.text(), slot.read_error,
                                {read.game_bytes.data(), read.byte_count, read.players.view()},
                                slot.outcome))
            break;
        input_has_ended = slot.input_ended;
        ring.release(game);
    }
    return input_has_ended;
}

}  // namespace

int ring_size(int workers) {
    const int wanted = workers * slots_per_worker;
    if (wanted < min_ring_size)
        return min_ring_size;
    return wanted < max_ring_size ? wanted : max_ring_size;
}

void run_parallel_loop(run_state& run, int workers) {
    // A file of known length is read in parts at the same time; any other
    // input through the one reading thread.
    if (input_split split; plan_split(run.pgn_file, workers, split)) {
        run_split_loop(run, workers, split);
        return;
    }
    game_ring ring(ring_size(workers));
    const std::unique_ptr<os_thread[]> threads(new (std::nothrow)
                                                   os_thread[static_cast<std::size_t>(workers)]);
    if (!ring.ok() || !threads) {
        run_game_loop(run);
        return;
    }
    int started = 0;
    while (started < workers
           && threads[static_cast<std::size_t>(started)].start(&settle_games, &ring))
        ++started;
    reading_stage stage{ring, run.pgn_file, run.reader};
    os_thread reading;
    // Nothing is read before the reading thread runs, so falling back to the
    // one-thread loop here changes nothing.
    if (started == 0 || !reading.start(&read_games, &stage)) {
        ring.stop();
        for (int i = 0; i < started; ++i)
            threads[static_cast<std::size_t>(i)].join();
        run_game_loop(run);
        return;
    }
    const bool input_has_ended = write_games(run, ring);
    ring.stop();
    reading.join();
    for (int i = 0; i < started; ++i)
        threads[static_cast<std::size_t>(i)].join();
    finish_game_loop(run, input_has_ended);
}

}  // namespace konvert
