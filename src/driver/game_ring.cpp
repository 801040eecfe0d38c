// The slots of the parallel run and the hand-over between its stages.
#include "driver/game_ring.h"

#include <chrono>
#include <cstring>
#include <new>

namespace konvert {

namespace {

// Room for the lines of any ordinary game: it has at most a few, each
// shorter than 80 characters.
constexpr std::size_t reserved_line_bytes = 512;

// Long enough to bridge the gap between two games at full speed, short
// enough that an idle stage soon leaves its processor to others.
constexpr auto spin_time = std::chrono::microseconds(50);

}  // namespace

captured_lines::captured_lines() {
    text_.reserve(reserved_line_bytes);
}

void captured_lines::write_line(std::string_view text) {
    const auto length = static_cast<std::uint32_t>(text.size());
    char head[sizeof length];
    std::memcpy(head, &length, sizeof length);
    text_.append(head, sizeof head);
    text_.append(text);
}

void captured_lines::replay(line_sink& sink) const {
    replay_lines(text_, sink);
}

void replay_lines(std::string_view captured, line_sink& sink) {
    std::size_t at = 0;
    while (at < captured.size()) {
        std::uint32_t length = 0;
        std::memcpy(&length, captured.data() + at, sizeof length);
        at += sizeof length;
        sink.write_line(captured.substr(at, length));
        at += length;
    }
}

std::int64_t waiting_room::clock_ticks() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

std::int64_t waiting_room::spin_deadline() {
    return clock_ticks()
           + std::chrono::duration_cast<std::chrono::steady_clock::duration>(spin_time).count();
}

void waiting_room::spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Taking the lock orders the wake after a sleeper's last look at the
// condition; the notification itself may follow outside it, so that the
// woken thread does not wait for the lock.
void waiting_room::wake_one() {
    if (sleepers_.load() == 0)
        return;
    { const std::lock_guard<std::mutex> lock(mutex_); }
    wake_.notify_one();
}

void waiting_room::wake_all() {
    if (sleepers_.load() == 0)
        return;
    { const std::lock_guard<std::mutex> lock(mutex_); }
    wake_.notify_all();
}

game_ring::game_ring(int size)
    : size_(size), slots_(new (std::nothrow) game_slot[static_cast<std::size_t>(size)]) {}

bool game_ring::wait_for_room(std::int64_t game) {
    if (game - released_.load() >= size_) {
        // Every game before `game` is read and none of them is the last, so
        // the writer gets this far unless it stops.
        const std::int64_t wanted = game - size_ + 1 + size_ / 4;
        room_wanted_.store(wanted);
        reader_room_.wait_until([&] { return stopped_.load() || released_.load() >= wanted; },
                                false);
    }
    return !stopped_.load();
}

void game_ring::publish(std::int64_t game, bool last) {
    read_.store(game + 1);
    if (last) {
        read_all_.store(true);
        worker_room_.wake_all();
        return;
    }
    // Spinning workers take the waiting games without a wake; a sleeper is
    // woken only for the games beyond them.
    if (game + 1 - taken_.load() > worker_room_.spinners())
        worker_room_.wake_one();
}

bool game_ring::take(std::int64_t& game) {
    for (;;) {
        if (stopped_.load())
            return false;
        std::int64_t next = taken_.load();
        if (next < read_.load()) {
            if (taken_.compare_exchange_weak(next, next + 1)) {
                game = next;
                return true;
            }
            continue;
        }
        // read_ is looked at again after read_all_: once the last game is
        // read, read_ no longer changes.
        if (read_all_.load() && next >= read_.load())
            return false;
        worker_room_.wait_until(
            [&] { return stopped_.load() || taken_.load() < read_.load() || read_all_.load(); },
            true);
    }
}

void game_ring::finish(std::int64_t game) {
    slot(game).finished.store(game);
    if (game == writer_wants_.load())
        writer_room_.wake_all();
}

void game_ring::wait_finished(std::int64_t game) {
    const std::atomic<std::int64_t>& done = slot(game).finished;
    writer_wants_.store(game);
    writer_room_.wait_until([&] { return done.load() == game; }, true);
}

void game_ring::release(std::int64_t game) {
    released_.store(game + 1);
    // A sleeping reader waits for room_wanted_ games written.
    if (game + 1 >= room_wanted_.load())
        reader_room_.wake_all();
}

void game_ring::stop() {
    stopped_.store(true);
    reader_room_.wake_all();
    worker_room_.wake_all();
    writer_room_.wake_all();
}

}  // namespace konvert
