// The fast target lists, moves and move checks against the literal model of
// literal_rules.h: random playouts from the initial position, random boards
// with any number of kings and pawns on any rank, and real game openings.
// Every answer must be identical; a failure names its seed and position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "chess/board_bits.h"
#include "chess/board_move.h"
#include "chess/literal_rules.h"
#include "chess/make_move.h"
#include "chess/move_checks.h"
#include "chess/target_list.h"
#include "support/board_builder.h"

namespace konvert {
namespace {

using literal::literal_position;

constexpr std::uint32_t base_seed = 20261222;

std::string square_name(int square) {
    return literal::square_name(file_of(square), rank_of(square));
}

// generate_targets' entries, written in the form of the list text.
std::string entries_text(const position& pos, int file, int rank) {
    target_list list;
    generate_targets(pos, file, rank, list);
    if (list.count == 0)
        return "";
    std::string text =
        std::string(1, cell_piece(pos, file, rank)) + literal::square_name(file, rank) + "-";
    for (int i = 0; i < list.count; ++i) {
        text += square_name(list.entries[i].square);
        if (list.entries[i].promotion != ' ')
            text += list.entries[i].promotion;
        text += ' ';
    }
    return text;
}

struct candidate {
    std::string coord;              // the coordinate text of a list entry
    std::vector<std::string> sans;  // long forms that name the same move
};

std::vector<candidate> candidates_of(const position& pos) {
    std::vector<candidate> out;
    for (int from = 0; from < 64; ++from) {
        target_list list;
        generate_targets(pos, file_of(from), rank_of(from), list);
        for (int i = 0; i < list.count; ++i) {
            const target_entry e = list.entries[i];
            candidate c;
            c.coord.assign(1, cell_piece(pos, file_of(from), rank_of(from)));
            c.coord.append(square_name(from)).append(square_name(e.square));
            if (e.promotion != ' ')
                c.coord += e.promotion;
            c.sans.push_back(c.coord);
            if (e.promotion != ' ') {
                c.sans.push_back(c.coord.substr(0, 5));  // promotes to a queen
                std::string lower = c.coord;
                for (char& ch : lower)
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                c.sans.push_back(lower);
            }
            const bool castling = kind_of(pos.board[from]) == king && file_of(from) == 5
                                  && rank_of(e.square) == rank_of(from)
                                  && (file_of(e.square) == 7 || file_of(e.square) == 3);
            if (castling) {
                const bool short_side = file_of(e.square) == 7;
                c.sans.push_back(short_side ? "O-O" : "O-O-O");
                c.sans.push_back(short_side ? "0-0+" : "o-o-o");
            }
            out.push_back(c);
        }
    }
    return out;
}

std::string random_text(std::mt19937& rng) {
    static constexpr std::string_view alphabet = "PNBRQKOo0-+x=abcdefghi0123456789 ";
    std::string text(rng() % 11, ' ');
    for (char& ch : text)
        ch = alphabet[rng() % alphabet.size()];
    return text;
}

// A move of any piece to any square, whatever its colour and the rules; one
// in four leaves e1 or e8 for the c- or g-file, where a king takes its rook
// along only on its own rank.
std::string random_coord(const position& pos, std::mt19937& rng) {
    int from = static_cast<int>(rng() % 64);
    int to   = static_cast<int>(rng() % 64);
    if (rng() % 4 == 0) {
        from = square_index(5, rng() % 2 == 0 ? 1 : 8);
        to   = square_index(rng() % 2 == 0 ? 3 : 7, 1 + static_cast<int>(rng() % 8));
    }
    for (int tries = 0; tries < 64 && pos.board[from] == 0; ++tries)
        from = (from + 1) % 64;
    std::string text = std::string(1, "PNBRQKX"[rng() % 7]) + square_name(from) + square_name(to);
    if (rng() % 4 == 0)
        text += "NBRQq+"[rng() % 6];
    return text;
}

class cross_check {
  public:
    explicit cross_check(std::uint32_t seed) : seed_(seed), rng_(seed) {}

    std::mt19937& rng() { return rng_; }

    // Records what the failure message names.
    void trail(const std::string& step) { trail_ += step + " "; }

    // The state of the two models: cells, side, count, latch, last move and
    // (with a log) the whole move list.
    bool same_state(const position& pos, const literal_position& lp, const move_log* log) {
        for (int f = 1; f <= 8; ++f)
            for (int r = 1; r <= 8; ++r)
                if (cell_colour(pos, f, r) != lp.board[f][r].colour
                    || cell_piece(pos, f, r) != lp.board[f][r].piece)
                    return fail(pos, "cell " + literal::square_name(f, r));
        if (pos.white_to_move != lp.white_to_move || pos.illegal != lp.illegal
            || pos.move_count != lp.move_count)
            return fail(pos, "side, latch or count");
        if (pos.last_move.view() != literal::last_move(lp))
            return fail(pos, "last move, literal \"" + literal::last_move(lp) + "\"");
        if (log != nullptr)
            for (int i = 0; i <= 400; ++i)
                if (log->moves[i].view() != lp.moves[i].view())
                    return fail(pos, "move list entry " + std::to_string(i));
        return true;
    }

    // Every target list, a sample of square tests, and both checks for the
    // candidates (at most `max_moves` of them, chosen at random), random moves
    // and random texts.
    bool same_rules(const position& pos, const literal_position& lp, std::size_t max_moves = 1000) {
        const position before = pos;
        for (int f = 1; f <= 8; ++f) {
            for (int r = 1; r <= 8; ++r) {
                const std::string sq   = literal::square_name(f, r);
                const std::string want = literal::list_targets(lp, sq);
                if (list_targets(pos, sq).view() != want)
                    return fail(pos, "list_targets " + sq + ", literal \"" + want + "\"");
                if (entries_text(pos, f, r) != want)
                    return fail(pos, "generate_targets " + sq + ", literal \"" + want + "\"");
            }
        }
        for (int i = 0; i < 24; ++i) {
            const int n[4] = {static_cast<int>(rng_() % 12) - 1, static_cast<int>(rng_() % 12) - 1,
                              static_cast<int>(rng_() % 12) - 1, static_cast<int>(rng_() % 12) - 1};
            const int a[4] = {n[0], n[1], i % 2 ? n[2] : n[0] + 1, n[3]};
            if (test_squares(pos, static_cast<std::int16_t>(a[0]), static_cast<std::int16_t>(a[1]),
                             static_cast<std::int16_t>(a[2]), static_cast<std::int16_t>(a[3]))
                != literal::test_squares(lp, a[0], a[1], a[2], a[3]))
                return fail(pos, "test_squares " + std::to_string(a[0]) + "," + std::to_string(a[1])
                                     + "," + std::to_string(a[2]) + "," + std::to_string(a[3]));
        }
        if (!same_origins(pos) || !same_places(pos))
            return false;
        std::vector<std::string> moves;
        std::vector<std::string> sans;
        for (const candidate& c : candidates_of(pos)) {
            moves.push_back(c.coord);
            sans.insert(sans.end(), c.sans.begin(), c.sans.end());
        }
        if (moves.size() > max_moves) {
            std::shuffle(moves.begin(), moves.end(), rng_);
            std::shuffle(sans.begin(), sans.end(), rng_);
            moves.resize(max_moves);
            sans.resize(max_moves);
        }
        for (int i = 0; i < 4; ++i) {
            moves.push_back(random_coord(pos, rng_));
            sans.push_back(moves.back());
            sans.push_back(random_text(rng_));
        }
        for (const std::string& m : moves)
            if (leaves_king_attacked(pos, move_text(m)) != literal::leaves_king_attacked(lp, m))
                return fail(pos, "leaves_king_attacked " + m);
        for (const std::string& m : sans) {
            collecting_sink sink;
            std::string console;
            if (gives_check(pos, move_text(m), sink) != literal::gives_check(lp, m, console))
                return fail(pos, "gives_check " + m);
            if (sink.lines != console)
                return fail(pos, "gives_check " + m + " console \"" + sink.lines + "\"");
        }
        if (std::memcmp(&before, &pos, sizeof pos) != 0)
            return fail(pos, "the checks changed the position");
        return true;
    }

    // origins_reaching against the target lists: for every cell value of
    // either colour and every destination, the squares holding that cell
    // whose lists name the destination.
    bool same_origins(const position& pos) {
        std::uint64_t reaching[16][64] = {};
        for (int from = 0; from < 64; ++from) {
            target_list list;
            generate_targets(pos, file_of(from), rank_of(from), list);
            for (int i = 0; i < list.count; ++i)
                reaching[pos.board[from] & 15][list.entries[i].square] |= std::uint64_t{1} << from;
        }
        for (int cell = 0; cell < 16; ++cell)
            for (int to = 0; to < 64; ++to)
                if (origins_reaching(pos, static_cast<std::uint8_t>(cell), to)
                    != reaching[cell][to])
                    return fail(pos, "origins_reaching cell " + std::to_string(cell) + " to "
                                         + square_name(to));
        return true;
    }

    // target_place against the entries of generate_targets: every entry of
    // every list, and a sample of squares and promotion letters that may or
    // may not be in it; and the count and every place of look_up_targets.
    bool same_places(const position& pos) {
        for (int from = 0; from < 64; ++from) {
            target_list list;
            generate_targets(pos, file_of(from), rank_of(from), list);
            const auto place_in_list = [&](int to, char promotion) {
                for (int i = 0; i < list.count; ++i)
                    if (list.entries[i].square == to && list.entries[i].promotion == promotion)
                        return i;
                return -1;
            };
            std::vector<std::pair<int, char>> asked;
            for (int i = 0; i < list.count; ++i)
                asked.emplace_back(list.entries[i].square, list.entries[i].promotion);
            for (int i = 0; i < 6; ++i)
                asked.emplace_back(static_cast<int>(rng_() % 64), " QRBN"[rng_() % 5]);
            target_order::entry_groups groups;
            look_up_targets(pos, from, groups);
            if (groups.count != list.count)
                return fail(pos, "look_up_targets count " + square_name(from));
            for (int k = -1; k <= list.count; ++k) {
                int square     = -1;
                char promotion = '?';
                const bool in  = groups.at(k, square, promotion);
                if (in != (k >= 0 && k < list.count)
                    || (in
                        && (square != list.entries[k].square
                            || promotion != list.entries[k].promotion)))
                    return fail(pos, "look_up_targets " + square_name(from) + " entry "
                                         + std::to_string(k));
            }
            for (const auto& [to, promotion] : asked) {
                int count = -1;
                if (target_place(pos, from, to, promotion, count) != place_in_list(to, promotion)
                    || count != list.count)
                    return fail(pos, "target_place " + square_name(from) + " " + square_name(to)
                                         + promotion);
            }
        }
        return true;
    }

    // Plays one move on both models in one of its text forms; false when
    // they differ afterwards.
    bool play(position& pos, move_log& log, literal_position& lp, const candidate& c) {
        const unsigned how = rng_() % 20;
        collecting_sink sink;
        std::string console;
        if (how == 0) {
            const std::string text = random_text(rng_);
            trail("san:\"" + text + "\"");
            make_san_move(pos, move_text(text), sink, &log);
            literal::make_san_move(lp, text, console);
        } else if (how < 6) {
            // Now and then a text longer than the 10 characters that are read.
            std::string text = c.coord;
            if (how == 1)
                text += std::string(5 + rng_() % 4, 'x') + "NBRQ"[rng_() % 4];
            trail("coord:" + text);
            make_coord_move(pos, text, &log);
            literal::make_coord_move(lp, text);
        } else {
            const std::string& text = c.sans[rng_() % c.sans.size()];
            trail(text);
            make_san_move(pos, move_text(text), sink, &log);
            literal::make_san_move(lp, text, console);
        }
        if (sink.lines != console)
            return fail(pos, "console \"" + sink.lines + "\", literal \"" + console + "\"");
        return same_state(pos, lp, &log);
    }

  private:
    bool fail(const position& pos, const std::string& what) {
        ADD_FAILURE() << what << "\n  seed " << seed_ << "\n  moves " << trail_ << "\n  "
                      << describe(pos);
        return false;
    }

    std::uint32_t seed_;
    std::mt19937 rng_;
    std::string trail_;
};

TEST(cross_check, random_playouts_from_the_initial_position) {
    // 420 half-moves cross the 400-entry cycle of the move list.
    for (std::uint32_t game = 0; game < 6; ++game) {
        cross_check check(base_seed + game);
        position pos;
        move_log log;
        init_position(pos, log);
        literal_position lp;
        literal::init(lp);
        for (int ply = 0; ply < 420 && !pos.illegal; ++ply) {
            // The rules are compared on every position of the opening and on
            // a sample of the later, sparser ones.
            if ((ply < 60 || ply % 12 == 0) && !check.same_rules(pos, lp))
                return;
            const std::vector<candidate> moves = candidates_of(pos);
            if (moves.empty())
                break;
            if (!check.play(pos, log, lp, moves[check.rng()() % moves.size()]))
                return;
        }
    }
}

// The position's sets of squares kept up to date move by move, through
// castling, en passant and promotions, against sets built anew from the
// board; and make_move against make_san_move.
TEST(cross_check, sets_kept_in_a_position_follow_its_moves) {
    for (std::uint32_t game = 0; game < 20; ++game) {
        std::mt19937 rng(base_seed + 3000 + game);
        position pos;
        init_position(pos);
        null_sink quiet;
        for (int ply = 0; ply < 300; ++ply) {
            const std::vector<candidate> moves = candidates_of(pos);
            if (moves.empty())
                break;
            const candidate& c     = moves[rng() % moves.size()];
            const std::string text = c.sans[rng() % c.sans.size()];
            position expected      = pos;
            make_san_move(expected, move_text(text), quiet);
            board_move move;
            ASSERT_TRUE(read_to_make(pos, move_text(text), quiet, move)) << text;
            make_move(pos, move);
            board_sets built;
            build_sets(pos.board, built);
            ASSERT_EQ(std::memcmp(&pos, &expected, sizeof pos), 0)
                << "seed " << base_seed + 3000 + game << ", " << text << ", " << describe(pos);
            ASSERT_TRUE(pos.sets.of_cell == built.of_cell && pos.sets.count == built.count)
                << "seed " << base_seed + 3000 + game << ", " << text << ", " << describe(pos);
        }
    }
}

// A random board: pieces of both colours anywhere, pawns on the first and
// last ranks, none or several kings, a last move that is often a double step
// beside a pawn of the side to move, sometimes the latch set.
position random_board(std::mt19937& rng) {
    position pos{};
    const int density = 8 + static_cast<int>(rng() % 30);
    for (int sq = 0; sq < 64; ++sq) {
        if (static_cast<int>(rng() % 100) >= density)
            continue;
        const unsigned k      = rng() % 9;
        const piece_kind kind = k < 4 ? pawn : static_cast<piece_kind>(k - 2);  // knight..king
        pos.board[sq]         = make_cell(kind, rng() % 2 == 0);
    }
    const int kings = static_cast<int>(rng() % 4);
    for (int i = 0; i < kings; ++i)
        pos.board[rng() % 64] = make_cell(king, i % 2 == 1);
    pos.white_to_move   = rng() % 2 == 0;
    pos.move_count      = static_cast<std::uint16_t>(rng() % 500);
    pos.illegal         = rng() % 40 == 0;
    const unsigned last = rng() % 4;
    if (last < 2) {
        // A double step of the other side (now and then by a rook), often
        // with a pawn of the side to move beside the square it reached.
        const int file   = 1 + static_cast<int>(rng() % 8);
        const bool white = !pos.white_to_move;  // who made the last move
        const char f     = static_cast<char>('a' - 1 + file);
        pos.last_move =
            std::string{rng() % 4 == 0 ? 'R' : 'P', f, white ? '2' : '7', f, white ? '4' : '5'};
        const int beside = file + (rng() % 2 == 0 ? -1 : 1);
        if (rng() % 2 == 0 && on_board(beside, 1))
            pos.board[square_index(beside, white ? 4 : 5)] = make_cell(pawn, white);
    } else if (last == 2) {
        pos.last_move = random_coord(pos, rng);
    }
    build_sets(pos.board, pos.sets);  // the cells were written directly
    return pos;
}

TEST(cross_check, random_boards) {
    for (std::uint32_t board = 0; board < 200; ++board) {
        cross_check check(base_seed + 1000 + board);
        position pos = random_board(check.rng());
        check.trail("board " + std::to_string(board));
        move_log log{};
        log.moves[pos.move_count % 400] = pos.last_move;
        literal_position lp             = literal::from_position(pos);
        for (int ply = 0; ply < 4; ++ply) {
            if (!check.same_state(pos, lp, &log) || !check.same_rules(pos, lp, 12))
                return;
            const std::vector<candidate> moves = candidates_of(pos);
            if (moves.empty())
                break;
            if (!check.play(pos, log, lp, moves[check.rng()() % moves.size()]))
                return;
        }
    }
}

// Openings of real games in long form, and a line through en passant captures
// and promotions; every move must be accepted.
const std::vector<std::vector<std::string>> real_games = {
    {"Pe2e4", "Pe7e5", "Ng1f3", "Nb8c6", "Bf1b5", "Pa7a6", "Bb5a4", "Ng8f6", "O-O",   "Bf8e7",
     "Rf1e1", "Pb7b5", "Ba4b3", "Pd7d6", "Pc2c3", "O-O",   "Ph2h3", "Nc6b8", "Pd2d4", "Nb8d7",
     "Nb1d2", "Bc8b7", "Bb3c2", "Rf8e8", "Nd2f1", "Be7f8", "Nf1g3", "Pg7g6"},
    {"Pe2e4", "Pc7c5", "Ng1f3", "Pd7d6", "Pd2d4", "Pc5d4", "Nf3d4", "Ng8f6", "Nb1c3", "Pa7a6",
     "Bc1e3", "Pe7e5", "Nd4b3", "Bc8e6", "Pf2f3", "Bf8e7", "Qd1d2", "O-O",   "O-O-O", "Nb8d7",
     "Pg2g4", "Pb7b5", "Pg4g5", "Pb5b4", "Nc3e2", "Nf6e8", "Pf3f4", "Pa6a5"},
    {"Pd2d4", "Pd7d5", "Pc2c4", "Pe7e6", "Nb1c3", "Ng8f6", "Bc1g5", "Bf8e7",
     "Pe2e3", "O-O",   "Ng1f3", "Nb8d7", "Ra1c1", "Pc7c6", "Bf1d3", "Pd5c4",
     "Bd3c4", "Nf6d5", "Bg5e7", "Qd8e7", "O-O",   "Nd5c3", "Rc1c3", "Pe6e5"},
    {"Pe2e4", "Pd7d5",  "Pe4e5", "Pf7f5", "Pe5f6", "Pg7f6", "Pd2d4", "Pc7c5", "Pd4c5", "Pb7b5",
     "Pc5b6", "Pa7b6",  "Pb2b4", "Pd5d4", "Pc2c4", "Pd4c3", "Qd1d8", "Ke8d8", "Pa2a4", "Pc3c2",
     "Pb4b5", "Pc2b1N", "Pa4a5", "Nb1d2", "Pa5b6", "Nd2f1", "Pb6b7", "Nf1g3", "Pb7a8r"},
};

TEST(cross_check, real_game_openings) {
    for (std::size_t g = 0; g < real_games.size(); ++g) {
        cross_check check(base_seed + 2000 + static_cast<std::uint32_t>(g));
        position pos;
        move_log log;
        init_position(pos, log);
        literal_position lp;
        literal::init(lp);
        for (const std::string& move : real_games[g]) {
            if (!check.same_rules(pos, lp))
                return;
            collecting_sink sink;
            std::string console;
            check.trail(move);
            make_san_move(pos, move_text(move), sink, &log);
            literal::make_san_move(lp, move, console);
            ASSERT_FALSE(pos.illegal) << "game " << g << " refused " << move << ": " << sink.lines;
            if (!check.same_state(pos, lp, &log))
                return;
        }
        if (!check.same_rules(pos, lp))
            return;
    }
}

}  // namespace
}  // namespace konvert
