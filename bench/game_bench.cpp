// The game path on real games: parse_pgn_move on the positions of real
// games, read_pgn_game over a PGN text, write_g30_game on the records read,
// and a whole run over a PGN file (reading, playing, encoding and writing the
// database). The figures read as words, games and bytes per second.
//
// The PGN file is KONVERT_BENCH_PGN when that is set (a big file for the
// whole run), else one of the real corpus in the shared directory. The PGN
// texts are read from the file system's cache after the first pass.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/line_sink.h"
#include "bench_games.h"
#include "chess/board_bits.h"
#include "chess/make_move.h"
#include "chess/target_list.h"
#include "files/buffered_file.h"
#include "g30/g30_encoder.h"
#include "g30/move_encoder.h"
#include "pgn/game_reader.h"
#include "pgn/san_parser.h"
#include "platform/os_file.h"

namespace konvert {
namespace {

using bench::bench_pgn;
using bench::corpus_file;
using bench::read_games;

std::int64_t file_size(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr)
        return -1;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    return size;
}

// One move word and the reader's board before it.
struct word_call {
    position pos;
    move_word word;
};

// The words of the first games of the file, each on the board it is read on.
std::vector<word_call> word_calls(std::size_t max_games) {
    std::vector<word_call> calls;
    std::size_t games = 0;
    read_games(corpus_file("classic-tal-pgnmentor-crlf.pgn"),
               [&](const game_record& game, const move_words& words) {
                   if (games++ >= max_games || game.omitted)
                       return;
                   position pos;
                   init_position(pos);
                   null_sink quiet;
                   for (int n = 1; n <= game.half_moves; ++n) {
                       calls.push_back({pos, words.words[static_cast<std::size_t>(n)]});
                       make_san_move(pos, game.moves[static_cast<std::size_t>(n)], quiet);
                   }
               });
    return calls;
}

// As the game reader calls it, with the move it plays next; and the call
// that answers the long form alone.
void parse_pgn_move_call(benchmark::State& state, bool with_move) {
    const std::vector<word_call> calls = word_calls(20);  // in the second-level cache
    if (calls.empty()) {
        state.SkipWithError("no corpus games");
        return;
    }
    auto game = std::make_unique<game_record>();
    null_sink quiet;
    std::size_t i = 0;
    move_text text;
    board_move move;
    for (auto _ : state) {
        const word_call& c = calls[i];
        game->omitted      = false;
        if (with_move) {
            benchmark::DoNotOptimize(
                parse_pgn_move(c.pos, c.word.view(), *game, quiet, text, move));
            benchmark::DoNotOptimize(text);
        } else {
            benchmark::DoNotOptimize(parse_pgn_move(c.pos, c.word.view(), *game, quiet));
        }
        i = i + 1 == calls.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(parse_pgn_move_call, with_move, true)->Name("parse_pgn_move/with_move");
BENCHMARK_CAPTURE(parse_pgn_move_call, long_form, false)->Name("parse_pgn_move/long_form");

// The place of each move of real games in its piece's target list, as the
// encoder finds it.
void target_place_call(benchmark::State& state) {
    struct place_call {
        position pos;
        board_move move;
    };
    std::vector<place_call> calls;
    auto game = std::make_unique<game_record>();
    null_sink quiet;
    for (const word_call& c : word_calls(20)) {
        move_text text;
        board_move move;
        game->omitted = false;
        if (parse_pgn_move(c.pos, c.word.view(), *game, quiet, text, move))
            calls.push_back({c.pos, move});
    }
    if (calls.empty()) {
        state.SkipWithError("no corpus games");
        return;
    }
    std::size_t i = 0;
    int count     = 0;
    for (auto _ : state) {
        const place_call& c = calls[i];
        benchmark::DoNotOptimize(
            target_place(c.pos, c.move.from, c.move.to, c.move.promotion, count));
        benchmark::DoNotOptimize(count);
        i = i + 1 == calls.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(target_place_call)->Name("target_place");

// read_pgn_game over the whole file, game after game.
void read_pgn_game_file(benchmark::State& state, const std::string& name) {
    const std::int64_t bytes = file_size(name);
    std::int64_t games       = 0;
    for (auto _ : state) {
        games = 0;
        if (!read_games(name, [&](const game_record& game, const move_words&) {
                benchmark::DoNotOptimize(game.half_moves);
                ++games;
            })) {
            state.SkipWithError(("cannot open " + name).c_str());
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * games);
}
BENCHMARK_CAPTURE(read_pgn_game_file, small_games, corpus_file("classic-carlsen-8games-lf.pgn"))
    ->Name("read_pgn_game/8_games_4_kB");
BENCHMARK_CAPTURE(read_pgn_game_file, classic, corpus_file("classic-morphy-pgnmentor-crlf.pgn"))
    ->Name("read_pgn_game/morphy_119_kB");
BENCHMARK_CAPTURE(read_pgn_game_file, comments,
                  corpus_file("annotated-tcec-cup3-final-engine-comments.pgn"))
    ->Name("read_pgn_game/engine_comments_437_kB");
BENCHMARK_CAPTURE(read_pgn_game_file, tal, corpus_file("classic-tal-pgnmentor-crlf.pgn"))
    ->Name("read_pgn_game/tal_1455_kB");

// write_g30_game on records read from the file, whose moves were coded as
// they were played.
void write_g30_game_records(benchmark::State& state) {
    std::vector<game_record> records;
    records.reserve(300);
    read_games(corpus_file("classic-tal-pgnmentor-crlf.pgn"),
               [&](const game_record& game, const move_words&) {
                   if (records.size() < 300 && !game.omitted && game.half_moves > 0)
                       records.push_back(game);
               });
    if (records.empty()) {
        state.SkipWithError("no corpus games");
        return;
    }
    null_sink quiet;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(write_g30_game(records[i], quiet));
        i = i + 1 == records.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(write_g30_game_records)->Name("write_g30_game/coded_while_read");

// A whole conversion on one thread: every game read, played and encoded, the
// written ones appended to an index and a games file in a temporary
// directory, as the game loop does.
void whole_run(benchmark::State& state) {
    const std::string name   = bench_pgn();
    const std::int64_t bytes = file_size(name);
    char dir_pattern[]       = "/tmp/konvert-bench-XXXXXX";
    if (bytes < 0 || ::mkdtemp(dir_pattern) == nullptr) {
        state.SkipWithError(("cannot read " + name).c_str());
        return;
    }
    const std::string dir = dir_pattern;
    std::int64_t games    = 0;
    for (auto _ : state) {
        buffered_file index, games_file;
        create_writer(index, dir + "/BENCH.I30");
        create_writer(games_file, dir + "/BENCH.G30");
        std::int32_t total = 0;
        buf_write_long(index, total);
        null_sink quiet;
        games = 0;
        read_games(name, [&](game_record& game, const move_words&) {
            ++games;
            if (game.omitted || game.half_moves == 0 || !write_g30_game(game, quiet))
                return;
            total += game.byte_count;
            buf_write_long(index, total);
            for (std::int32_t b = 0; b < game.byte_count; ++b)
                buf_write_byte(games_file, game.game_bytes[static_cast<std::size_t>(b)]);
        });
        close_writer(index);
        close_writer(games_file);
    }
    ::unlink((dir + "/BENCH.I30").c_str());
    ::unlink((dir + "/BENCH.G30").c_str());
    ::rmdir(dir.c_str());
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * games);
    state.SetLabel(name);
}
BENCHMARK(whole_run)->Name("whole_run")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace konvert
