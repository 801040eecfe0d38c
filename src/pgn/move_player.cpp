// Playing the move words of one game on a board of its own.
#include "chess/board_move.h"
#include "chess/make_move.h"
#include "chess/position.h"
#include "pgn/game_reader.h"
#include "pgn/san_parser.h"

namespace konvert {

namespace {

// A G30 record stores the half-move count in one byte (and a flag for 128
// and more), so a game must stop short of its 256th half-move.
constexpr int max_played_half_moves = 255;
static_assert(max_played_half_moves < max_half_moves);

}  // namespace

void play_move_words(game_record& game, const move_words& words, line_sink& sink) {
    position board;
    init_position(board);
    const int count = words.count < max_move_words ? words.count : max_move_words;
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
        const bool read = parse_pgn_move(board, words.words[static_cast<std::size_t>(n)].view(),
                                         game, sink, entry, move);
        if (!game.omitted) {
            // make_san_move of the entry; a move found by a search is already read.
            if (read)
                make_read_move(board, move);
            else
                make_san_move(board, entry, sink);
            game.omitted = board.illegal;
        }
        if (game.omitted)
            game.reason = omit_reason::illegal_move;
    }
    game.half_moves = static_cast<std::int16_t>(board.move_count);
}

}  // namespace konvert
