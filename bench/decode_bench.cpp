// Reading games back: the move codes of stored records replayed (what
// g30dump --check does for each game), the same with each move written as
// SAN, and the whole PGN text of each game (g30dump's export). The figures
// read as half-moves per second.
//
// The records are those of the PGN file KONVERT_BENCH_PGN when that is set
// (a big file gives the figure of a whole database), else of a file of the
// real corpus in the shared directory, converted in memory once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/line_sink.h"
#include "bench_games.h"
#include "dump/g30_export.h"
#include "dump/san_writer.h"
#include "files/buffered_file.h"
#include "g30/g30_decoder.h"
#include "g30/g30_encoder.h"
#include "g30/move_encoder.h"
#include "pgn/game_reader.h"

namespace konvert {
namespace {

// The records of the games that convert, and their half-moves.
struct stored_games {
    std::vector<std::vector<std::uint8_t>> records;
    std::int64_t half_moves = 0;
};

const stored_games& bench_records() {
    static const stored_games stored = [] {
        stored_games s;
        null_sink quiet;
        bench::read_games(bench::bench_pgn(), [&](game_record& game, const move_words&) {
            if (game.omitted || game.half_moves == 0 || !write_g30_game(game, quiet))
                return;
            s.records.emplace_back(game.game_bytes.begin(),
                                   game.game_bytes.begin() + game.byte_count);
            s.half_moves += game.half_moves;
        });
        return s;
    }();
    return stored;
}

enum class reading : std::uint8_t { moves, san, pgn_text };

void read_back(benchmark::State& state, reading what) {
    const stored_games& stored = bench_records();
    if (stored.records.empty()) {
        state.SkipWithError(("no games in " + bench::bench_pgn()).c_str());
        return;
    }
    auto game = std::make_unique<g30_game>();
    auto san  = std::make_unique<san_moves>();
    san_writer writer;
    text_out text(max_game_text);
    for (auto _ : state) {
        for (const auto& record : stored.records) {
            san_recorder recorder(writer, *san);
            g30_move_observer* observer = what == reading::moves ? nullptr : &recorder;
            if (decode_g30_record(record, *game, observer) != g30_status::ok) {
                state.SkipWithError("a record does not decode");
                return;
            }
            if (what == reading::pgn_text) {
                text.clear();
                write_pgn_game(text, *game, *san);
                benchmark::DoNotOptimize(text.view().data());
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * stored.half_moves);
    state.SetLabel(std::to_string(stored.records.size()) + " games, "
                   + std::to_string(stored.half_moves) + " half-moves");
}
BENCHMARK_CAPTURE(read_back, moves, reading::moves)
    ->Name("decode/moves")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_back, san, reading::san)
    ->Name("decode/moves_as_san")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_back, pgn_text, reading::pgn_text)
    ->Name("decode/pgn_text")
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace konvert
