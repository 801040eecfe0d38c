// Test helpers for the PGN reading: a PGN text in a file of its own, opened
// as a reader with a chosen buffer capacity, and one-line descriptions of
// what a game read holds. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "files/buffered_file.h"
#include "pgn/game_reader.h"
#include "pgn/game_record.h"
#include "support/temp_dir.h"

namespace konvert::test {

// The text written to a file in a temporary directory of its own and opened
// for reading; the buffer holds `capacity` bytes, so that small capacities
// cross a refill boundary at every byte.
class pgn_source {
  public:
    explicit pgn_source(std::string_view text, std::int32_t capacity = file_buffer_size) {
        reset_io_state();
        const std::string name = dir_ / "input.pgn";
        EXPECT_TRUE(dir_.ok() && write_file(name, text)) << "cannot write " << name;
        file.capacity = capacity;
        open_reader(file, name);
        EXPECT_FALSE(io_error) << "cannot open " << name;
    }
    ~pgn_source() { close_reader(file); }
    pgn_source(const pgn_source&)            = delete;
    pgn_source& operator=(const pgn_source&) = delete;

    buffered_file file;

  private:
    temp_dir dir_;  // declared first: it outlives the open file
};

// The header fields that differ from a cleared record, as "name=value"
// words: "event=Open white_elo=2500".
inline std::string describe_header(const game_record& g) {
    std::string out;
    const auto text = [&out](std::string_view name, std::string_view value) {
        if (value.empty())
            return;
        out += out.empty() ? "" : " ";
        out += std::string(name) + "=" + std::string(value);
    };
    const auto number = [&text](std::string_view name, std::int16_t value) {
        if (value != 0)
            text(name, std::to_string(value));
    };
    text("event", g.event.view());
    text("site", g.site.view());
    number("year", g.year);
    number("round", g.round);
    text("white", g.white.view());
    text("black", g.black.view());
    text("result", g.result.view());
    text("white_title", g.white_title.view());
    text("black_title", g.black_title.view());
    number("white_elo", g.white_elo);
    number("black_elo", g.black_elo);
    return out;
}

inline std::string_view reason_name(omit_reason r) {
    switch (r) {
        case omit_reason::none:
            return "none";
        case omit_reason::illegal_move:
            return "illegal_move";
        case omit_reason::too_many_words:
            return "too_many_words";
        case omit_reason::too_many_moves:
            return "too_many_moves";
        case omit_reason::cut_line:
            return "cut_line";
        case omit_reason::unencodable:
            return "unencodable";
        case omit_reason::setup_position:
            return "setup_position";
        case omit_reason::variant:
            return "variant";
        case omit_reason::duplicate:
            return "duplicate";
    }
    return "?";
}

// The words collected, separated by blanks.
inline std::string join_words(const move_words& words) {
    std::string out;
    for (int i = 1; i <= words.count; ++i) {
        if (i > 1)
            out += ' ';
        out += std::string(words.words[static_cast<std::size_t>(i)].view());
    }
    return out;
}

// One game read: "header : words", with " omitted(reason)" when omitted.
inline std::string describe_game(const game_record& g, const move_words& words) {
    std::string out = describe_header(g) + " : " + join_words(words);
    if (g.omitted)
        out += " omitted(" + std::string(reason_name(g.reason)) + ")";
    return out;
}

}  // namespace konvert::test
