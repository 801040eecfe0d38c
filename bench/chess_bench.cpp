// The chess position's hot operations on middle-game positions reached by
// playing the moves of real games: target lists, the two move checks and
// making a move. Each iteration is one call, so the time per iteration is
// the time per call.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "chess/make_move.h"
#include "chess/move_checks.h"
#include "chess/target_list.h"

namespace konvert {
namespace {

// Closed Ruy Lopez, Najdorf English Attack, Queen's Gambit Declined: the
// moves in long form, as the SAN parser hands them on.
const std::vector<std::vector<const char*>> games = {
    {"Pe2e4", "Pe7e5", "Ng1f3", "Nb8c6", "Bf1b5", "Pa7a6", "Bb5a4", "Ng8f6", "O-O",   "Bf8e7",
     "Rf1e1", "Pb7b5", "Ba4b3", "Pd7d6", "Pc2c3", "O-O",   "Ph2h3", "Nc6b8", "Pd2d4", "Nb8d7",
     "Nb1d2", "Bc8b7", "Bb3c2", "Rf8e8", "Nd2f1", "Be7f8", "Nf1g3", "Pg7g6"},
    {"Pe2e4", "Pc7c5", "Ng1f3", "Pd7d6", "Pd2d4", "Pc5d4", "Nf3d4", "Ng8f6", "Nb1c3", "Pa7a6",
     "Bc1e3", "Pe7e5", "Nd4b3", "Bc8e6", "Pf2f3", "Bf8e7", "Qd1d2", "O-O",   "O-O-O", "Nb8d7",
     "Pg2g4", "Pb7b5", "Pg4g5", "Pb5b4", "Nc3e2", "Nf6e8", "Pf3f4", "Pa6a5"},
    {"Pd2d4", "Pd7d5", "Pc2c4", "Pe7e6", "Nb1c3", "Ng8f6", "Bc1g5", "Bf8e7",
     "Pe2e3", "O-O",   "Ng1f3", "Nb8d7", "Ra1c1", "Pc7c6", "Bf1d3", "Pd5c4",
     "Bd3c4", "Nf6d5", "Bg5e7", "Qd8e7", "O-O",   "Nd5c3", "Rc1c3", "Pe6e5"},
};

struct square_call {
    const position& pos;
    int file, rank;
    fixed_text<2> square;
};

struct move_call {
    const position& pos;
    move_text move;
};

// Middle-game positions: after 12, 16 and 20 moves of each game, and at its
// end. The calls refer to them, so that they stay in the cache as the
// position of a game being read does.
std::vector<position> middle_games() {
    std::vector<position> out;
    null_sink sink;
    for (const auto& game : games) {
        position pos;
        init_position(pos);
        for (std::size_t i = 0; i < game.size(); ++i) {
            make_san_move(pos, move_text(game[i]), sink);
            if (i + 1 == 12 || i + 1 == 16 || i + 1 == 20 || i + 1 == game.size())
                out.push_back(pos);
        }
    }
    return out;
}

// Every square of the side to move that holds a piece.
const std::vector<position>& positions() {
    static const std::vector<position> all = middle_games();
    return all;
}

std::vector<square_call> square_calls() {
    std::vector<square_call> out;
    for (const position& pos : positions())
        for (int sq = 0; sq < 64; ++sq)
            if (pos.board[sq] != 0 && is_black(pos.board[sq]) != pos.white_to_move)
                out.push_back(
                    {pos, file_of(sq), rank_of(sq), square_text(file_of(sq), rank_of(sq))});
    return out;
}

// Every move in the target lists of the side to move, in coordinate form.
std::vector<move_call> move_calls() {
    std::vector<move_call> out;
    for (const square_call& c : square_calls()) {
        target_list list;
        generate_targets(c.pos, c.file, c.rank, list);
        for (int i = 0; i < list.count; ++i) {
            move_text m;
            m.push_back(cell_piece(c.pos, c.file, c.rank));
            m.append(c.square.view());
            m.append(square_text(file_of(list.entries[i].square), rank_of(list.entries[i].square))
                         .view());
            if (list.entries[i].promotion != ' ')
                m.push_back(list.entries[i].promotion);
            out.push_back({c.pos, m});
        }
    }
    return out;
}

void list_targets_call(benchmark::State& state) {
    const std::vector<square_call> calls = square_calls();
    std::size_t i                        = 0;
    for (auto _ : state) {
        const square_call& c = calls[i];
        benchmark::DoNotOptimize(list_targets(c.pos, c.square.view()));
        i = i + 1 == calls.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(list_targets_call)->Name("list_targets");

void generate_targets_call(benchmark::State& state) {
    const std::vector<square_call> calls = square_calls();
    std::size_t i                        = 0;
    target_list list;
    for (auto _ : state) {
        const square_call& c = calls[i];
        generate_targets(c.pos, c.file, c.rank, list);
        benchmark::DoNotOptimize(list);
        i = i + 1 == calls.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(generate_targets_call)->Name("generate_targets");

void leaves_king_attacked_call(benchmark::State& state) {
    const std::vector<move_call> calls = move_calls();
    std::size_t i                      = 0;
    for (auto _ : state) {
        const move_call& c = calls[i];
        benchmark::DoNotOptimize(leaves_king_attacked(c.pos, c.move));
        i = i + 1 == calls.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(leaves_king_attacked_call)->Name("leaves_king_attacked");

void gives_check_call(benchmark::State& state) {
    const std::vector<move_call> calls = move_calls();
    null_sink sink;
    std::size_t i = 0;
    for (auto _ : state) {
        const move_call& c = calls[i];
        benchmark::DoNotOptimize(gives_check(c.pos, c.move, sink));
        i = i + 1 == calls.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(gives_check_call)->Name("gives_check");

// make_san_move on a fresh copy of the position each time; the copy is part
// of the figure, as it is for the owner that tries a move.
void make_san_move_call(benchmark::State& state) {
    const std::vector<move_call> calls = move_calls();
    null_sink sink;
    std::size_t i = 0;
    for (auto _ : state) {
        position pos = calls[i].pos;
        make_san_move(pos, calls[i].move, sink);
        benchmark::DoNotOptimize(pos);
        i = i + 1 == calls.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(make_san_move_call)->Name("make_san_move");

void position_copy(benchmark::State& state) {
    const std::vector<move_call> calls = move_calls();
    std::size_t i                      = 0;
    for (auto _ : state) {
        position pos = calls[i].pos;
        benchmark::DoNotOptimize(pos);
        i = i + 1 == calls.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(position_copy)->Name("position_copy");

}  // namespace
}  // namespace konvert
