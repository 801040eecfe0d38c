// Reading one game whole: its text, then its words played on a board.
#include "pgn/game_reader.h"

namespace konvert {

void read_pgn_game(buffered_file& pgn, pgn_reader& reader, game_record& game, move_words& words,
                   line_sink& sink, move_observer* observer) {
    read_game_text(pgn, reader, game, words, sink);
    if (!game.omitted)
        play_move_words(game, words, sink, observer);
}

}  // namespace konvert
