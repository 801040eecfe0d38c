// The console lines of a game read on a worker thread, kept until the writer
// puts them out in input order.
#pragma once

#include <string>
#include <string_view>

#include "base/line_sink.h"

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

}  // namespace konvert
