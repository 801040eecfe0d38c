// Playing, settling and storing one game.
#include "driver/game_flow.h"

#include <cerrno>

#include "g30/g30_encoder.h"
#include "g30/move_encoder.h"

namespace konvert {

namespace {

// Games omitted for a limit, a set-up position or a variant are logged even
// when the input ended with none of their moves played.
bool omitted_for_a_limit(const game_record& game) {
    switch (game.reason) {
        case omit_reason::too_many_words:
        case omit_reason::too_many_moves:
        case omit_reason::cut_line:
        case omit_reason::unencodable:
        case omit_reason::setup_position:
        case omit_reason::variant:
            return true;
        case omit_reason::none:
        case omit_reason::illegal_move:
        case omit_reason::duplicate:  // decided by the writer, never by the reader
            return false;
    }
    return false;
}

// The order in which the bytes reach the files is what makes a database that
// a killed run leaves repairable: a game's bytes are written to the games
// file before the index entry that ends it is written to the index file. So
// the index on disk never names a game that the games file does not hold
// whole; at most its last entry is torn.
void write_game_then_entry(database_files& db, const settled_game& game) {
    buffered_file& games           = db.games_file;
    buffered_file& index           = db.index_file;
    const std::int64_t games_block = games.buffer_start;
    buf_write_bytes(games, game.bytes, static_cast<std::size_t>(game.byte_count));
    // A block of games has gone to disk, and with it every game before this
    // one (a record is far shorter than a block): their entries follow, so
    // that a later failure or kill keeps them (one write per block of games).
    if (games.buffer_start != games_block && !games.broken && !index.broken)
        flush_writer(index);
    // A full index writes out at its next byte. Its entries may name games
    // still in the games buffer (only games of a few bytes each get there):
    // those go first.
    if (index.buffer_end - index.buffer_start + 1 >= index.capacity && !games.broken)
        flush_writer(games);
    buf_write_long(index, static_cast<std::int32_t>(static_cast<std::uint32_t>(db.games_size)));
}

}  // namespace

void play_game(game_record& game, const move_words& words, line_sink& sink) {
    move_coder coder(game.codes);
    play_move_words(game, words, sink, &coder);
}

void read_game(buffered_file& pgn, pgn_reader& reader, game_record& game, move_words& words,
               line_sink& sink) {
    move_coder coder(game.codes);
    read_pgn_game(pgn, reader, game, words, sink, &coder);
}

game_outcome settle_game(game_record& game, bool input_has_ended, line_sink& sink) {
    if (game.omitted && omitted_for_a_limit(game))
        return game_outcome::omitted;
    if (input_has_ended && game.half_moves == 0)
        return game_outcome::ignored;
    if (game.omitted)
        return game_outcome::omitted;
    if (!write_g30_game(game, sink)) {
        game.omitted = true;
        game.reason  = omit_reason::unencodable;
        return game_outcome::omitted;
    }
    return game_outcome::written;
}

game_outcome store_game(const game_record& game, game_outcome outcome, database_files& db,
                        omitted_log& log, game_counts& counts) {
    return store_settled({game.game_bytes.data(), game.byte_count, game.players.view()}, outcome,
                         db, log, counts);
}

game_outcome store_settled(const settled_game& game, game_outcome outcome, database_files& db,
                           omitted_log& log, game_counts& counts) {
    if (outcome == game_outcome::written && db.unique != nullptr
        && db.unique->seen_before({game.bytes, static_cast<std::size_t>(game.byte_count)}))
        outcome = game_outcome::omitted;
    switch (outcome) {
        case game_outcome::ignored:
            return outcome;
        case game_outcome::written: {
            if (db.games_size + game.byte_count > db.volume_limit) {
                if (db.volumes == nullptr) {
                    note_io_failure(db.games_file, EFBIG);
                    return game_outcome::ignored;
                }
                if (!db.volumes->start_next_volume(db))
                    return game_outcome::ignored;
            }
            db.games_size += game.byte_count;
            write_game_then_entry(db, game);
            ++db.games_written;
            ++counts.examined;
            return outcome;
        }
        case game_outcome::omitted:
            ++counts.omitted;
            log.add(counts.examined + 1, game.players);
            ++counts.examined;
            return outcome;
    }
    return outcome;
}

}  // namespace konvert
