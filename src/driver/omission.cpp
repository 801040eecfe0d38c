// Describing an omitted game.
#include "driver/omission.h"

#include "chess/make_move.h"
#include "chess/position_fen.h"

namespace konvert {

namespace {

// The board after the first `ply` moves of the game, as the reader played them.
position position_after(const game_record& game, int ply) {
    position board;
    init_position(board);
    null_sink quiet;
    for (int n = 1; n <= ply; ++n)
        make_san_move(board, game.moves[static_cast<std::size_t>(n)], quiet);
    return board;
}

// The failing move is word `ply` + 1, played on the board of the first `ply`.
void describe_move(const game_record& game, const move_words& words, int ply, omission& out) {
    const int n = ply + 1;
    out.ply     = ply;
    if (n <= words.count) {
        out.word     = words.words[static_cast<std::size_t>(n)];
        out.has_word = true;
        out.line     = word_line_number(words, n);
    }
    out.fen = position_fen(position_after(game, ply));
}

}  // namespace

std::string_view reason_name(omit_reason reason) {
    switch (reason) {
        case omit_reason::illegal_move:
            return "illegal-move";
        case omit_reason::too_many_words:
        case omit_reason::too_many_moves:
            return "too-long";
        case omit_reason::cut_line:
            return "line-too-long";
        case omit_reason::unencodable:
            return "unencodable";
        case omit_reason::setup_position:
            return "setup-position";
        case omit_reason::variant:
            return "variant";
        case omit_reason::duplicate:
            return "duplicate";
        case omit_reason::none:
            break;
    }
    return "unknown";
}

omission describe_omission(const game_record& game, const move_words& words) {
    omission out;
    out.reason     = game.reason;
    out.text_start = game.text_start;
    out.text_end   = game.text_end;
    out.white      = game.white;
    out.black      = game.black;
    switch (game.reason) {
        case omit_reason::illegal_move:
        case omit_reason::too_many_moves:
            describe_move(game, words, game.half_moves, out);
            break;
        case omit_reason::too_many_words:
            out.word     = game.fail_word;
            out.has_word = true;
            out.line     = game.fail_line;
            break;
        case omit_reason::cut_line:
            out.line = game.fail_line;
            break;
        case omit_reason::unencodable:
            // The moves are coded as they are played; the codes stop in
            // front of the first move that cannot be coded.
            if (game.codes.uncodable && game.codes.half_moves < game.half_moves)
                describe_move(game, words, game.codes.half_moves, out);
            break;
        case omit_reason::setup_position:
        case omit_reason::variant:
        case omit_reason::duplicate:
        case omit_reason::none:
            break;
    }
    if (out.line < 0)
        out.line = game.start_line;
    return out;
}

}  // namespace konvert
