// Fuzz entry point: the line reader and the tag section, through
// read_game_text, on arbitrary bytes as a PGN file. The games must not
// depend on where the file buffer is refilled: the input is read twice, with
// the real buffer and with a buffer of a few bytes, and both readings must
// give the same games, messages and end state.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "pgn/game_reader.h"
#include "pgn/move_text.h"
#include "pgn/pgn_line_reader.h"

namespace konvert::fuzz {

namespace detail {

inline bool valid_result_text(std::string_view r) {
    return r.empty() || r == "1-0" || r == "0-1" || r == "1/2" || r == " L ";
}

// One game as text, for comparing two readings; checks the invariants of a
// game as read on the way.
inline void describe_game(const game_record& g, const move_words& words, std::string& out,
                          fuzz_result& result) {
    result.check(words.count >= 0 && words.count <= max_move_words, "word count out of range");
    result.check(g.omitted == (g.reason != omit_reason::none), "omitted without a reason");
    result.check(g.reason != omit_reason::too_many_words || words.count == max_move_words,
                 "too many words, but the list is not full");
    result.check(valid_result_text(g.result.view()), "a result text outside the four");
    std::string players(g.white.view());
    if (!g.black.empty())
        players += " - " + std::string(g.black.view());
    result.check(g.players.view() == std::string_view(players).substr(0, g.players.capacity),
                 "players is not white - black");
    result.check(g.source == (g.event.empty() ? g.site : g.event), "source is not event or site");

    for (const std::string_view text :
         {g.event.view(), g.site.view(), g.white.view(), g.black.view(), g.result.view(),
          g.white_title.view(), g.black_title.view()})
        out.append(text).push_back('|');
    for (const int n : {g.year, g.round, g.white_elo, g.black_elo})
        out.append(std::to_string(n)).push_back('|');
    out += std::to_string(static_cast<int>(g.reason)) + ':';
    for (int i = 1; i <= words.count && i <= max_move_words; ++i) {
        const std::string_view w = words.words[static_cast<std::size_t>(i)].view();
        result.check(is_move_word(w), "a word that is no move word was kept");
        out.append(w).push_back(' ');
    }
    out.push_back('\n');
}

// Reads every game of the bytes; the description of all of them, the
// messages, and the state at the end.
inline std::string read_all_games(fuzz_bytes bytes, std::int32_t buffer_capacity,
                                  std::size_t line_capacity, fuzz_result& result) {
    memory_pgn pgn(bytes, buffer_capacity);
    if (!pgn.ok()) {
        result.fail("the input file cannot be made");
        return {};
    }
    pgn_reader reader(line_capacity);
    static game_record game;
    static move_words words;
    collecting_sink sink;
    std::string out;
    // Every game reads at least one line, so there are at most as many games
    // as line ends, plus the one the input ends in.
    const std::size_t max_games = bytes.size() + 2;
    std::size_t games           = 0;
    while (!input_ended(reader) && result.ok()) {
        if (++games > max_games) {
            result.fail("reading a game makes no progress");
            break;
        }
        read_game_text(pgn.file, reader, game, words, sink);
        describe_game(game, words, out, result);
    }
    report_open_comment(reader, sink);
    result.check(!io_failure.failed, "a read failed");
    const open_text open = reader.lines().left_open();
    result.check(open.variation_depth >= 0, "variation depth below 0");
    out += sink.lines;
    out += std::to_string(open.variation_depth) + (open.in_brace_comment ? "{" : "") + "\n";
    return out;
}

// A buffer that puts refills inside the runs the line reader copies or
// skips. The smallest sizes (a refill, and a system call, at nearly every
// byte) only for short inputs, which they keep fast.
inline std::int32_t pick_small_buffer(std::size_t input_size, std::size_t pick) {
    constexpr std::array<std::int32_t, 4> tiny  = {1, 2, 3, 7};
    constexpr std::array<std::int32_t, 2> small = {7, 64};
    return input_size < 512 ? tiny[pick % tiny.size()] : small[pick % small.size()];
}

}  // namespace detail

inline fuzz_result check_pgn_text(fuzz_bytes bytes) {
    fuzz_result result;
    // Both readings hold lines of the same length, so that the same lines are
    // cut: the real length, or a short one that fuzz inputs reach.
    const std::size_t h             = input_hash(bytes);
    const std::size_t line_capacity = h % 2 == 0 ? max_line_length : 61;
    const std::int32_t small_buffer = detail::pick_small_buffer(bytes.size(), h / 2);
    const std::string real = detail::read_all_games(bytes, file_buffer_size, line_capacity, result);
    const std::string small = detail::read_all_games(bytes, small_buffer, line_capacity, result);
    if (result.ok() && real != small)
        result.fail("the games depend on the buffer capacity " + std::to_string(small_buffer));
    return result;
}

}  // namespace konvert::fuzz
