// Clearing the game record between games.
#include "pgn/game_record.h"

namespace konvert {

// Readies the reused record for its next game, field by field; read_game_text calls it before the
// tag section is read.
void clear_game(game_record& game) {
    game.white.clear();
    game.black.clear();
    game.source.clear();
    game.event.clear();
    game.site.clear();
    game.players.clear();
    game.white_title.clear();
    game.black_title.clear();
    game.result.clear();
    game.half_moves       = 0;
    game.white_elo        = 0;
    game.black_elo        = 0;
    game.year             = 0;
    game.round            = 0;
    game.bit_count        = 0;
    game.codes.bit_count  = 0;
    game.codes.half_moves = 0;
    game.codes.uncodable  = false;
    game.omitted          = false;
    game.reason           = omit_reason::none;
    // Offset 0 is a real place in the input, so -1 stands for none.
    game.text_start       = -1;
    game.text_end         = -1;
    game.start_line       = -1;
    game.fail_line        = -1;
    game.fail_word.clear();
    // read_game_text omits a game unplayed when either flag is set, so neither may carry over.
    game.set_up        = false;
    game.other_variant = false;
}

}  // namespace konvert
