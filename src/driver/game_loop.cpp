// The game loop on one thread.
#include "driver/game_loop.h"

#include "driver/captured_lines.h"
#include "pgn/pgn_line_reader.h"
#include "platform/signals.h"

namespace konvert {

// Takes games one by one through reading, settling, storing and reporting, with everything shared
// held in run_state. run_game_loop does all of it on the calling thread and asks stop_before_game
// ahead of each game; write_settled_game does only the storing half, for a game settled elsewhere.
// finish_game_loop then closes the progress line and decides whether the input counts as finished.
bool stop_before_game(run_state& run, key_watch& keys, bool input_has_ended) {
    return io_failure.failed || run.con.failed() || run.log.failed() || run.report.error() != 0
           || stop_signal() != 0 || input_has_ended || keys.key_noticed();
}

bool write_settled_game(run_state& run, std::string_view captured_lines, int read_error,
                        const settled_game& game, game_outcome outcome) {
    // Replayed before the error check, so the lines captured ahead of a failed read still appear.
    replay_lines(captured_lines, run.sink);
    if (read_error != 0) {
        note_io_failure(run.pgn_file, read_error);
        return false;
    }
    // Storing has already counted the game, so counts.examined is now its own number, the same one
    // the log got.
    if (store_settled(game, outcome, run.db, run.log, run.counts) == game_outcome::omitted
        && game.why != nullptr)
        run.report.add(run.counts.examined, *game.why, game.text);
    run.progress.update(run.counts.examined, run.counts.omitted);
    return true;
}

void run_game_loop(run_state& run) {
    key_watch keys;
    game_record& game = *run.game;
    // For the rejects the reader keeps each game's bytes until it is settled.
    const bool keeping  = !run.report.rejects_name().empty();
    run.pgn_file.keeper = keeping ? &run.keeper : nullptr;
    if (keeping)
        run.keeper.start_at(run.pgn_file.last_pos + 1);
    while (!stop_before_game(run, keys, input_ended(run.reader))) {
        read_game(run.pgn_file, run.reader, game, *run.words, run.sink);
        // A failed read cut the game short: nothing of it is kept.
        if (io_failure.failed)
            break;
        const game_outcome outcome = settle_game(game, input_ended(run.reader), run.sink);
        const game_outcome stored  = store_game(game, outcome, run.db, run.log, run.counts);
        if (stored == game_outcome::omitted && run.report.wanted()) {
            // Settled as written but stored as omitted means a copy was found; the reason must be
            // set before describe_omission reads the game.
            if (outcome == game_outcome::written)
                game.reason = omit_reason::duplicate;
            const omission why = describe_omission(game, *run.words);
            std::optional<std::string_view> text;
            // text only views kept_text, which therefore must not change until the report has
            // taken it.
            run.kept_text.clear();
            if (keeping
                && run.keeper.copy(run.pgn_file, why.text_start, why.text_end, run.kept_text))
                text = run.kept_text;
            run.report.add(run.counts.examined, why, text);
        }
        // Moved on only now, because the copy above still needs this game's bytes.
        if (keeping)
            run.keeper.keep_from(game.text_end);
        run.progress.update(run.counts.examined, run.counts.omitted);
    }
    run.pgn_file.keeper = nullptr;
    finish_game_loop(run, input_ended(run.reader));
}

void finish_game_loop(run_state& run, bool input_has_ended) {
    run.progress.finish();
    // A stop by key or signal with input still left leaves this false, and no open comment is
    // reported.
    run.input_finished = input_has_ended && !io_failure.failed;
    if (run.input_finished) {
        // Game numbers count on from the inputs read before.
        take_over_open_text(run, run.reader.lines().left_open(), run.games_before_input);
        report_open_comment(run.reader, run.sink);
    }
}

void take_over_open_text(run_state& run, open_text open, std::int64_t games_before) {
    // With 100 games before, a comment left open in game 3 is reported for game 103.
    open.comment_game += static_cast<int>(games_before);
    open.variation_game += static_cast<int>(games_before);
    run.reader.lines().take_over(open);
}

}  // namespace konvert
