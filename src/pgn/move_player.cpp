// Playing the move words of one game on a board of its own, and noting for
// each move played what the encoder needs to know of the board before it.
#include <cstring>

#include "chess/board_bits.h"
#include "chess/board_move.h"
#include "chess/make_move.h"
#include "chess/position.h"
#include "chess/target_list.h"
#include "pgn/game_reader.h"
#include "pgn/san_parser.h"

namespace konvert {

namespace {

// A G30 record stores the half-move count in one byte (and a flag for 128
// and more), so a game must stop short of its 256th half-move.
constexpr int max_played_half_moves = 255;
static_assert(max_played_half_moves < max_half_moves);

// Notes what half-move n, about to be made on `board`, tells of the board:
// the moving piece's target list and the mover's pieces. False when the list
// does not hold the move (the encoder will find that out itself).
bool learn_move(game_record& game, int n, const position& board, const board_sets& sets,
                const board_move& move) {
    int count       = 0;
    const int place = target_place(board, sets, move.from, move.to, move.promotion, count);
    if (place < 0)
        return false;
    // The list is not empty, so the mover is a piece of the side to move,
    // which is Black in the even half-moves.
    const bool black         = n % 2 == 0;
    const std::uint8_t mover = board.board[static_cast<std::size_t>(move.from)];
    played_move& played      = game.played[static_cast<std::size_t>(n)];
    played.kind              = kind_of(mover);
    played.same_kind_before =
        static_cast<std::uint8_t>(count_bits(sets.of_cell[mover] & (square_bit(move.from) - 1)));
    played.list_count = static_cast<std::uint8_t>(count);
    played.list_place = static_cast<std::uint8_t>(place);
    // The counts of the cells of the mover's colour, indexed by kind (entry 0
    // is not a piece).
    const std::size_t colour = black ? black_piece : 0;
    static_assert(sizeof played.side_counts == 8);
    std::memcpy(played.side_counts.data(), sets.count.data() + colour, sizeof played.side_counts);
    game.played_texts[static_cast<std::size_t>(n)] = game.moves[static_cast<std::size_t>(n)];
    game.played_count                              = static_cast<std::int16_t>(n);
    return true;
}

}  // namespace

void play_move_words(game_record& game, const move_words& words, line_sink& sink) {
    position board;
    init_position(board);
    board_sets sets;
    build_sets(board.board, sets);
    game.played_count = 0;
    bool learning     = true;  // until a move whose list does not hold it
    const int count   = words.count < max_move_words ? words.count : max_move_words;
    for (int n = 1; n <= count && !game.omitted; ++n) {
        // Each move played adds one to the count, so word n is the n-th half-move.
        if (n > max_played_half_moves) {
            sink.write_line("  Game too long!!");
            game.omitted = true;
            game.reason  = omit_reason::too_many_moves;
            break;
        }
        move_text& entry = game.moves[static_cast<std::size_t>(n)];
        board_move move;
        const bool found = parse_pgn_move(
            board, sets, words.words[static_cast<std::size_t>(n)].view(), game, sink, entry, move);
        if (!game.omitted) {
            // make_san_move of the entry; a move found by a search is already read.
            if (found || read_to_make(board, entry, sink, move)) {
                learning = learning && learn_move(game, n, board, sets, move);
                make_read_move(board, sets, move);
            }
            game.omitted = board.illegal;
        }
        if (game.omitted)
            game.reason = omit_reason::illegal_move;
    }
    game.half_moves = static_cast<std::int16_t>(board.move_count);
}

}  // namespace konvert
