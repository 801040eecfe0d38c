// The progress line, rewritten from column 10 after every game, and the sink
// that puts the messages of the reading and encoding onto the console.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "base/fixed_text.h"
#include "base/line_sink.h"
#include "platform/console.h"

namespace konvert {

// How far the reading of the input has got, for the share, rate and time
// left that the progress line shows on a terminal: `read()` answers the bytes
// of the input taken in so far (of a compressed input, its compressed bytes).
class input_meter {
  public:
    virtual std::int64_t read() const = 0;

  protected:
    ~input_meter() = default;
};

// The text behind the counters on a terminal: share read, rate and time
// left ("  42%  85.3 MB/s  0:12 left"), for `done` of `total` bytes after
// `seconds`; empty while nothing can be told yet.
fixed_text<80> meter_text(std::int64_t done, std::int64_t total, double seconds);

class progress_line {
  public:
    // On a terminal (`coalesce`) the line is redrawn at a human rate, at most
    // every 50 ms; elsewhere after every game, into the console's buffer.
    progress_line(console& con, bool coalesce) : con_(con), coalesce_(coalesce) {}

    // The counters after a game.
    void update(std::int64_t examined, std::int64_t omitted);
    // Draws an update not yet shown, so that a message lands after it.
    void settle();
    // Draws the final state, if any update is not shown yet.
    void finish() { settle(); }
    // From here on no progress line is drawn (--quiet).
    void silence() { quiet_ = true; }
    // On a terminal, the share of the input read, the rate and the time
    // left follow the counters: `total` bytes in all, `meter` tells how many
    // are read (none: the line shows the counters alone).
    void set_meter(const input_meter* meter, std::int64_t total) {
        meter_       = meter;
        meter_total_ = total;
        started_     = std::chrono::steady_clock::now();
    }

  private:
    void draw();

    console& con_;
    bool coalesce_;
    bool quiet_            = false;
    bool pending_          = false;
    bool drawn_once_       = false;
    std::int64_t examined_ = 0;
    std::int64_t omitted_  = 0;
    std::chrono::steady_clock::time_point last_draw_{};
    const input_meter* meter_ = nullptr;
    std::int64_t meter_total_ = 0;
    std::chrono::steady_clock::time_point started_{};
};

// Messages raised deep down ("  Illegal Move!!"): each is written at the
// console's current position, after the progress line as it stands, and ends
// the line, so that the next progress line continues on the new line.
class console_sink final : public line_sink {
  public:
    console_sink(console& con, progress_line& progress) : con_(con), progress_(progress) {}
    void write_line(std::string_view text) override;

  private:
    console& con_;
    progress_line& progress_;
};

// The progress text: "N  Games examined  M  Games omitted".
fixed_text<80> progress_text(std::int64_t examined, std::int64_t omitted);

}  // namespace konvert
