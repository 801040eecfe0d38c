// The position search against a slow model: every game of the real corpus's
// databases is replayed move by move on the literal board of the tests, and
// the games that reach a position (and the ply where they first do) must be
// exactly the ones g30dump selects; the same for the games that begin with
// given moves.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chess/literal_rules.h"
#include "g30/g30_decoder.h"
#include "support/dump_run.h"
#include "support/pgn_database.h"
#include "support/real_corpus.h"
#include "support/temp_dir.h"

namespace konvert {
namespace {

using test::temp_dir;

// The board and the side to move, as FEN's first two fields.
std::string fen_of(const literal::literal_position& p, bool with_side) {
    std::string fen;
    for (int rank = 8; rank >= 1; --rank) {
        int empty = 0;
        for (int file = 1; file <= 8; ++file) {
            const literal::cell c = p.board[file][rank];
            if (c.piece == '.') {
                ++empty;
                continue;
            }
            if (empty != 0)
                fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += c.colour == 'W' ? c.piece : static_cast<char>(c.piece + 32);
        }
        if (empty != 0)
            fen += static_cast<char>('0' + empty);
        if (rank != 1)
            fen += '/';
    }
    if (with_side)
        fen += p.white_to_move ? " w" : " b";
    return fen;
}

// A decoded game: its moves as coordinate texts and its FEN after every ply
// (entry 0: the initial position), played on the literal board.
struct model_game {
    std::vector<std::string> moves;
    std::vector<std::string> fens;  // with the side to move
};

std::vector<model_game> replay_all(const test::pgn_database& db) {
    std::vector<model_game> games;
    const auto decoded = std::make_unique<g30_game>();
    for (const auto& record : db.records) {
        EXPECT_EQ(decode_g30_record(record, *decoded), g30_status::ok);
        model_game g;
        literal::literal_position p;
        literal::init(p);
        g.fens.push_back(fen_of(p, true));
        for (int i = 1; i <= decoded->moves_decoded; ++i) {
            const std::string move(decoded->moves[static_cast<std::size_t>(i)].view());
            literal::make_coord_move(p, move);
            EXPECT_FALSE(p.illegal) << move;
            g.moves.push_back(move);
            g.fens.push_back(fen_of(p, true));
        }
        games.push_back(std::move(g));
    }
    return games;
}

// "game:ply " for each selected game, from the JSON lines.
std::string selected(const std::string& json) {
    std::string out;
    for (std::size_t p = 0; (p = json.find("{\"game\":", p)) != std::string::npos;) {
        const std::size_t end = json.find(',', p);
        out += json.substr(p + 8, end - p - 8) + ":";
        const std::size_t ply  = json.find("\"match_ply\":", p);
        const std::size_t next = json.find('\n', p);
        if (ply < next)
            out += json.substr(ply + 12, json.find(',', ply) - ply - 12);
        out += ' ';
        p = next;
    }
    return out;
}

// The games whose board (and side, when `with_side`) is first `fen` at a ply.
std::string model_fen_search(const std::vector<model_game>& games, const std::string& fen,
                             bool with_side) {
    std::string out;
    for (std::size_t g = 0; g < games.size(); ++g)
        for (std::size_t ply = 0; ply < games[g].fens.size(); ++ply) {
            const std::string& at = games[g].fens[ply];
            if (with_side ? at == fen : at.substr(0, at.size() - 2) == fen) {
                out += std::to_string(g + 1) + ":" + std::to_string(ply) + " ";
                break;
            }
        }
    return out;
}

std::string model_moves_search(const std::vector<model_game>& games,
                               const std::vector<std::string>& moves) {
    std::string out;
    for (std::size_t g = 0; g < games.size(); ++g) {
        const auto& m = games[g].moves;
        if (m.size() >= moves.size() && std::equal(moves.begin(), moves.end(), m.begin()))
            out += std::to_string(g + 1) + ":" + std::to_string(moves.size()) + " ";
    }
    return out;
}

std::string uci_of(const std::string& move) {
    std::string uci = move.substr(1, 4);
    if (move.size() > 5)
        uci += static_cast<char>(move[5] + 32);
    return uci;
}

TEST(position_search, selects_the_games_and_plies_the_literal_model_finds) {
    const std::vector<std::string> files = test::real_corpus_files();
    if (files.empty())
        GTEST_SKIP() << "the real corpus is not in " << test::real_corpus_dir();
    int matches = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        temp_dir dir;
        ASSERT_TRUE(dir.ok());
        const test::pgn_database db = test::write_pgn_database(test::read_file(file), dir / "R");
        const std::vector<model_game> games = replay_all(db);
        if (games.empty())
            continue;
        // Positions of a few games at plies from the opening to the end, the
        // initial one, and one board that no game reaches.
        std::vector<std::string> fens = {games[0].fens[0], "4k3/8/8/8/8/8/8/4K3 w - - 0 1"};
        for (std::size_t g = 0; g < games.size(); g += games.size() / 3 + 1)
            for (const std::size_t ply :
                 {std::size_t{3}, std::size_t{10}, std::size_t{41}, games[g].fens.size() - 1})
                if (ply < games[g].fens.size())
                    fens.push_back(games[g].fens[ply]);
        for (const std::string& fen : fens) {
            const std::string board = fen.substr(0, fen.find(' '));
            for (const bool with_side : {true, false}) {
                SCOPED_TRACE(fen);
                const std::string query = with_side ? fen.substr(0, board.size() + 2) : board;
                const test::dump_result r =
                    test::run_dump(dir, {"-j", "2", "--format", "json", "--fen", query, dir / "R"});
                ASSERT_EQ(r.exit_code, 0) << r.err;
                const std::string expected = model_fen_search(games, query, with_side);
                EXPECT_EQ(selected(r.out), expected);
                matches += expected.empty() ? 0 : 1;
            }
        }
        // The first moves of a few games, as coordinate moves.
        for (std::size_t g = 0; g < games.size(); g += games.size() / 4 + 1)
            for (const std::size_t n : {std::size_t{1}, std::size_t{6}, std::size_t{17}}) {
                if (games[g].moves.size() < n)
                    continue;
                const std::vector<std::string> moves(games[g].moves.begin(),
                                                     games[g].moves.begin() + static_cast<long>(n));
                std::string words;
                for (const std::string& m : moves)
                    words += uci_of(m) + " ";
                SCOPED_TRACE(words);
                const test::dump_result r = test::run_dump(
                    dir, {"-j", "2", "--format", "json", "--moves", words, dir / "R"});
                ASSERT_EQ(r.exit_code, 0) << r.err;
                EXPECT_EQ(selected(r.out), model_moves_search(games, moves));
            }
    }
    EXPECT_GT(matches, 20) << "the searches found too little to show anything";
}

// SAN as the PGN reader takes it, move numbers skipped, selects the same
// games as the same moves given as coordinates.
TEST(position_search, san_and_coordinate_moves_agree) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    test::write_pgn_database(
        "[Event \"1\"]\n1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6 *\n\n"
        "[Event \"2\"]\n1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 g6 *\n\n"
        "[Event \"3\"]\n1. Nf3 d6 2. e4 c5 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6 *\n\n"
        "[Event \"4\"]\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. O-O Nf6 5. d4 exd4 6. e5 Ne4 7. Re1 d5 8. "
        "exd6 *\n\n",
        dir / "S");
    const auto games = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--format", "json"});
        args.push_back(dir / "S");
        const test::dump_result r = test::run_dump(dir, args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return selected(r.out);
    };
    EXPECT_EQ(games({"--moves", "1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4"}), "1:7 2:7 ");
    EXPECT_EQ(games({"--moves", "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4"}), "1:7 2:7 ");
    EXPECT_EQ(games({"--moves", "e4 e5 Nf3 Nc6 Bb5 a6 O-O Nf6 d4 exd4 e5 Ne4 Re1 d5 exd6"}),
              "4:15 ");
    EXPECT_EQ(games({"--moves", "e4 e5 Nf3 Nc6 Bb5 a6 e1g1"}), "4:7 ");
    EXPECT_EQ(games({"--moves", "1.e4 e5 2.Nf3 Nc6 3.Bb5+ a6 4.0-0"}), "4:7 ");
    // A transposition: two move orders reach the position after 5... a6.
    EXPECT_EQ(games({"--fen", "rnbqkb1r/1p2pppp/p2p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 0 6"}),
              "1:10 3:10 ");
    // Castling and en passant fields are read, not compared.
    EXPECT_EQ(games({"--fen", "rnbqkb1r/1p2pppp/p2p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w - e6 3 9"}),
              "1:10 3:10 ");
    EXPECT_EQ(games({"--fen", "rnbqkb1r/1p2pppp/p2p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R b"}), "");
    // Every game stands at the initial position before its first move; with
    // Black to move no game does.
    EXPECT_EQ(games({"--fen", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR"}), "1:0 2:0 3:0 4:0 ");
    EXPECT_EQ(games({"--fen", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w"}),
              "1:0 2:0 3:0 4:0 ");
    EXPECT_EQ(games({"--fen", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b"}), "");
    // The moves and the position together: only the first move order.
    EXPECT_EQ(
        games({"--moves", "e4", "--fen", "rnbqkb1r/1p2pppp/p2p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R"}),
        "1:10 ");
}

}  // namespace
}  // namespace konvert
