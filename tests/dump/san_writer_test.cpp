// SAN words written for decoded moves: the usual notation where it is
// unambiguous, and always a word that our own parser resolves to the move.
#include "dump/san_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>

#include "chess/make_move.h"
#include "chess/move_checks.h"
#include "chess/target_list.h"
#include "pgn/san_parser.h"
#include "support/board_builder.h"
#include "support/random_games.h"

namespace konvert {
namespace {

struct san_case {
    std::string_view name;
    std::string_view pieces;
    bool white_to_move;
    std::string_view last_move;
    std::string_view move;  // coordinate move text
    std::string_view san;
};

const san_case san_cases[] = {
    {"pawn_push", start_pieces, true, "", "Pe2e4", "e4"},
    {"knight", start_pieces, true, "", "Ng1f3", "Nf3"},
    {"pawn_capture_names_its_file", "WKe1 WPe4 BPd5 BKe8", true, "", "Pe4d5", "exd5"},
    {"en_passant", "WKe1 WPe5 BPd5 BKe8", true, "Pd7d5", "Pe5d6", "exd6"},
    {"promotion", "WKa1 WPe7 BKh8", true, "", "Pe7e8Q", "e8=Q+"},
    {"capture_promotion_to_knight_with_check", "WKa1 WPe7 BRd8 BKf7", true, "", "Pe7d8N",
     "exd8=N+"},
    {"short_castling", "WKe1 WRh1 BKe8", true, "", "Ke1g1", "O-O"},
    {"long_castling_black", "WKe1 BRa8 BKe8", false, "", "Ke8c8", "O-O-O"},
    {"castling_with_check_from_the_rook", "WKe1 WRh1 BKf8", true, "", "Ke1g1", "O-O+"},
    {"file_tells_two_knights_apart", "WKe1 WNb1 WNf1 BKe8", true, "", "Nb1d2", "Nbd2"},
    {"rank_tells_two_rooks_on_a_file_apart", "WKh1 WRa1 WRa5 BKh8", true, "", "Ra1a3", "R1a3"},
    {"three_queens_need_the_square", "WKh1 WQa1 WQa3 WQc1 BKh7", true, "", "Qa1b2", "Qa1b2"},
    {"capture_by_a_rook_named_by_file", "WKh1 WRa1 WRf1 BNd1 BKh8", true, "", "Ra1d1", "Raxd1"},
    // The knight on b1 is pinned against the king, so the other is the only
    // one that may go: no hint.
    {"pinned_twin_needs_no_hint", "WKa1 WNb1 WNf3 BRh1 BKh8", true, "", "Nf3d2", "Nd2"},
    // Both rooks may go to d4; only the one from h4 gives check (it uncovers
    // the queen), which our parser would use to tell them apart, but a reader
    // that knows the rules would call the word ambiguous.
    {"check_does_not_replace_the_hint", "WKa1 WQh2 WRa4 WRh4 BKh8", true, "", "Rh4d4", "Rhd4+"},
    // The knight on c2 is pinned, but a file hint makes our parser take it
    // (the first candidate, unchecked); the knight on e6 shares the rank.
    {"file_hint_that_our_parser_misreads", "WKa2 WNc2 WNc6 WNe6 BRh2 BKh8", true, "", "Nc6d4",
     "Nc6d4"},
};

// The SAN of a coordinate move text ("Pe2e4") on `pos`, as the decoder's
// replay hands the move over.
san_text san_of(san_writer& writer, const position& pos, std::string_view move) {
    board_move read{};
    EXPECT_TRUE(read_coord_move(pos, move, read)) << move;
    return writer.write(pos, read);
}

class san_writing : public testing::TestWithParam<san_case> {};

TEST_P(san_writing, gives_the_usual_word) {
    const san_case& c = GetParam();
    position pos      = board_from(c.pieces, c.white_to_move, c.last_move);
    san_writer writer;
    EXPECT_EQ(san_of(writer, pos, c.move).view(), c.san);
}

INSTANTIATE_TEST_SUITE_P(san_writer, san_writing, testing::ValuesIn(san_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// The word of a piece's move as the forms in turn would give it, each asked
// of the parser: no hint, the file, the rank, the whole square, leaving out
// a hint that a rival (another piece of the kind that may go there) shares,
// and taking the first that the parser resolves to the move itself.
std::string asked_word(const position& pos, const board_move& move) {
    const std::uint8_t cell = pos.board[static_cast<std::size_t>(move.from)];
    std::uint64_t rivals    = 0;
    for (std::uint64_t others = origins_reaching(pos, cell, move.to) & ~square_bit(move.from);
         others != 0; others &= others - 1) {
        const int square = std::countr_zero(others);
        if (!read_move_leaves_king_attacked(pos, board_move{square, move.to, move.promotion}))
            rivals |= square_bit(square);
    }
    const bool capture = pos.board[static_cast<std::size_t>(move.to)] != 0;
    const bool check   = read_move_gives_check(pos, move);
    move_text expected;
    put_coord_text(expected, piece_letter_of(cell), move);
    static game_record scratch;
    null_sink quiet;
    std::string word;
    constexpr std::array<std::array<bool, 2>, 4> hints = {
        {{false, false}, {true, false}, {false, true}, {true, true}}};  // file, rank
    for (const auto& [file, rank] : hints) {
        {
            std::uint64_t shared = ~std::uint64_t{0};
            if (file)
                shared &= std::uint64_t{0xFF} << (8 * (file_of(move.from) - 1));
            if (rank)
                shared &= std::uint64_t{0x0101010101010101u} << (rank_of(move.from) - 1);
            word = piece_letter_of(cell);
            if (file)
                word += file_letter(file_of(move.from));
            if (rank)
                word += rank_digit(rank_of(move.from));
            if (capture)
                word += 'x';
            word += square_text(file_of(move.to), rank_of(move.to)).view();
            if (check)
                word += '+';
            if (file && rank)
                return word;
            if ((rivals & shared) != 0)
                continue;
            scratch.omitted    = false;
            move_text resolved = parse_pgn_move(pos, word, scratch, quiet);
            if (!scratch.omitted && resolved == expected)
                return word;
        }
    }
    return word;
}

// Every move that a target list holds, in positions of random playouts
// (moves into check included, as the reader takes them when the origin is
// given in full): the word is a move word that parse_pgn_move resolves to
// exactly this move and that plays as it.
TEST(san_writer, every_listed_move_of_random_games_resolves_to_itself) {
    constexpr unsigned seed = 4242;
    std::mt19937 rng(seed);
    san_writer writer;
    null_sink quiet;
    static game_record scratch;
    for (int n = 0; n < 30; ++n) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", game " + std::to_string(n));
        static game_record game;
        clear_game(game);
        random_moves(rng, game, 200);
        position pos;
        init_position(pos);
        for (int i = 1; i <= game.half_moves; ++i) {
            for (int square = 0; square < 64; ++square) {
                target_list targets;
                generate_targets(pos, file_of(square), rank_of(square), targets);
                for (int k = 0; k < targets.count; ++k) {
                    const target_entry& e = targets.entries[static_cast<std::size_t>(k)];
                    move_text move;
                    move.push_back(cell_piece(pos, file_of(square), rank_of(square)));
                    move.append(square_text(file_of(square), rank_of(square)).view());
                    move.append(square_text(file_of(e.square), rank_of(e.square)).view());
                    if (e.promotion != ' ')
                        move.push_back(e.promotion);
                    const san_text word = san_of(writer, pos, move.view());
                    // The word written in two steps, the check mark told
                    // by the position after the move, is the same.
                    san_text split;
                    const board_move listed{square, e.square, e.promotion};
                    if (!writer.write_unmarked(pos, listed, side_to_move_in_check(pos), split)) {
                        position after = pos;
                        make_move(after, listed);
                        if (side_to_move_in_check(after))
                            split.push_back('+');
                    }
                    ASSERT_EQ(split.view(), word.view()) << "for " << move.view();
                    // A piece's word is the first form that the parser,
                    // asked form by form, resolves to the move.
                    if (move[0] != 'P' && word.front() != 'O') {
                        ASSERT_EQ(word.view(), asked_word(pos, listed)) << "for " << move.view();
                    }
                    ASSERT_NE(std::string_view("PNBRQKabcdefghO").find(word.front()),
                              std::string_view::npos)
                        << word.view();
                    scratch.omitted    = false;
                    move_text resolved = parse_pgn_move(pos, word.view(), scratch, quiet);
                    ASSERT_FALSE(scratch.omitted) << word.view() << " for " << move.view();
                    // As the encoder converts the stored move ("O-O" included).
                    position replay = pos;
                    san_to_coord(replay, resolved, quiet);
                    ASSERT_EQ(resolved.view(), move.view())
                        << "half-move " << i << ": " << word.view();
                }
            }
            make_san_move(pos, game.moves[static_cast<std::size_t>(i)], quiet);
        }
    }
}

}  // namespace
}  // namespace konvert
