// The sequential reading of games: the tag section and the move words, with
// the state that carries over from one game to the next.
#include "pgn/game_reader.h"

#include <string>

#include "pgn/move_text.h"
#include "pgn/pgn_line_reader.h"
#include "pgn/tag_section.h"

namespace konvert {

pgn_reader::pgn_reader() : pgn_reader(max_line_length) {}

pgn_reader::pgn_reader(std::size_t line_capacity)
    : lines_(std::make_unique<pgn_line_reader>(line_capacity)),
      marks_(std::make_unique<word_marks>(line_capacity)) {}

pgn_reader::~pgn_reader() = default;

void pgn_reader::restart() {
    lines_->restart();
}

void read_game_text(buffered_file& pgn, pgn_reader& reader, game_record& game, move_words& words,
                    line_sink& sink) {
    pgn_line_reader& lines = reader.lines();
    lines.start_game();
    clear_game(game);
    words.count                        = 0;
    words.line_count                   = 0;
    const std::string_view first_moves = read_tag_section(pgn, lines, game);
    // The pending line, where the move text starts, is the line last read.
    const bool tagged = lines.game_start() >= 0;
    game.text_start   = tagged ? lines.game_start() : lines.line_offset();
    game.start_line   = tagged ? lines.game_start_line() : lines.line_number();
    // A game from another start or under other rules is omitted unplayed:
    // its moves read from the initial position would fail, or where they
    // happen to play, give another game. Its words are still read past.
    if (game.other_variant || game.set_up) {
        game.omitted = true;
        game.reason  = game.other_variant ? omit_reason::variant : omit_reason::setup_position;
        sink.write_line(game.other_variant ? "  Variant: game omitted"
                                           : "  Set-up position: game omitted");
    }
    collect_move_words(pgn, lines, reader.marks(), first_moves, game, words, sink);
}

std::int64_t word_line_number(const move_words& words, int n) {
    if (n < 1 || n > words.count)
        return -1;
    std::int64_t line = -1;
    for (int i = 0;
         i < words.line_count && words.lines[static_cast<std::size_t>(i)].first_word <= n; ++i)
        line = words.lines[static_cast<std::size_t>(i)].line;
    return line;
}

bool input_ended(const pgn_reader& reader) {
    return reader.lines().ended();
}

void report_open_comment(pgn_reader& reader, line_sink& sink) {
    const open_text open = reader.lines().left_open();
    if (!open.ended)
        return;
    // A brace comment can open inside a variation but not the other way
    // round, so an open variation is the older of the two.
    if (open.variation_depth > 0)
        sink.write_line("  Variation opened in game " + std::to_string(open.variation_game)
                        + " never closed");
    else if (open.in_brace_comment)
        sink.write_line("  Comment opened in game " + std::to_string(open.comment_game)
                        + " never closed");
}

}  // namespace konvert
