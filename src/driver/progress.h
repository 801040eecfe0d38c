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
