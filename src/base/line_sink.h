// Where console lines raised deep down go ("  Illegal Move!!", "  move: ...
// illegal!!", "Error in write_g30_move"): the driver binds it to the console,
// tests bind it to a collector, the parallel run binds it to a per-game buffer.
#pragma once

#include <string>
#include <string_view>

namespace konvert {

class line_sink {
public:
    // Writes `text` followed by a line end at the console's current position.
    virtual void write_line(std::string_view text) = 0;

protected:
    ~line_sink() = default;
};

// Collects lines in memory; for tests and for messages captured per game.
class collecting_sink final : public line_sink {
public:
    void write_line(std::string_view text) override {
        lines.append(text);
        lines.push_back('\n');
    }
    std::string lines;
};

// Drops every line (for look-ahead work whose messages nobody reads).
class null_sink final : public line_sink {
public:
    void write_line(std::string_view) override {}
};

}  // namespace konvert
