// The state that lives for a whole conversion run, shared by the one-thread
// and the parallel game loop; its big parts are allocated once.
#pragma once

#include <memory>
#include <string>

#include "driver/game_flow.h"
#include "driver/omission_report.h"
#include "driver/omitted_log.h"
#include "driver/progress.h"
#include "files/buffered_file.h"
#include "files/text_keeper.h"
#include "pgn/game_reader.h"
#include "pgn/game_record.h"
#include "platform/console.h"

namespace konvert {

struct run_state {
    run_state(console& c, const std::string& log_name, const std::string& report_name = {},
              const std::string& rejects_name = {})
        : con(c),
          progress(c, c.output_is_terminal()),
          sink(c, progress),
          log(log_name),
          report(report_name, rejects_name),
          game(std::make_unique<game_record>()),
          words(std::make_unique<move_words>()) {}

    console& con;
    progress_line progress;
    console_sink sink;
    buffered_file pgn_file;
    database_files db;
    omitted_log log;
    omission_report report;  // the report and the rejects, when asked for
    // For the rejects: the bytes of the game being read, and an omitted
    // game's text taken from them.
    text_keeper keeper;
    std::string kept_text;
    pgn_reader reader;
    std::unique_ptr<game_record> game;
    std::unique_ptr<move_words> words;
    game_counts counts;
    // The games examined before the input being read: the game numbers of
    // its report of an open comment run on from there.
    std::int64_t games_before_input = 0;
    // Set when the game loop stopped because its input had been read to its
    // end (and not for a failure, a signal or a key press).
    bool input_finished = false;
};

}  // namespace konvert
