// Opening and closing the database files.
#include "driver/database_open.h"

#include <cerrno>
#include <memory>
#include <vector>

#include "files/file_source.h"
#include "g30/g30_decoder.h"
#include "g30/g30_reader.h"
#include "g30/g30_survey.h"
#include "g30/record_key.h"
#include "platform/os_file.h"

namespace konvert {

namespace {

open_outcome file_problem(const std::string& file, int error) {
    open_outcome outcome;
    outcome.problem = error == EWOULDBLOCK ? open_problem::locked : open_problem::file;
    outcome.error   = error;
    outcome.file    = file;
    return outcome;
}

open_outcome damaged(const std::string& file, std::string reason) {
    open_outcome outcome;
    outcome.problem = open_problem::damaged;
    outcome.file    = file;
    outcome.reason  = std::move(reason);
    return outcome;
}

// Whether `name` could be replaced: an existing file must open for writing
// (`old` keeps it open), a missing one could be created in its directory.
int check_replaceable(const std::string& name, os_file& old) {
    const int error = os_open_write(name, old);
    if (error != 0 && error != ENOENT)
        return error;
    return os_directory_writable(name);
}

// A byte source with nothing in it, for a survey of the index alone.
class no_bytes final : public byte_source {
  public:
    int read(void*, std::size_t, std::size_t& count) override {
        count = 0;
        return 0;
    }
};

// The check before adding games: the database is sound at its end.
open_outcome check_for_append(const database_names& names, std::int64_t& games_size,
                              std::int64_t& index_size) {
    file_source index;
    if (const int e = index.open(names.index); e != 0)
        return file_problem(names.index, e);
    if (const int e = os_file_size(names.games, games_size); e != 0)
        return file_problem(names.games, e);
    index_size = index.size();
    no_bytes none;
    g30_survey survey;
    if (const int e = survey_g30_database(index, index.size(), none, games_size, false, survey);
        e != 0)
        return file_problem(names.index, e);
    if (survey.damage != g30_damage::none)
        return damaged(names.index,
                       "the database is damaged (g30dump --check lists the "
                       "problems); games are not added to it");
    if (survey.needs_repair())
        return damaged(names.index,
                       "the database ends in a game that is not complete (a run was stopped); "
                       "repair it with g30dump --repair first");
    if (survey.games == 0)
        return {};
    // The last game must decode: its bytes are where the new games begin.
    os_file games;
    if (const int e = os_open_read(names.games, games); e != 0)
        return file_problem(names.games, e);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(survey.games_end - survey.last_start));
    std::size_t count = 0;
    const int e       = os_read_at(games, bytes.data(), bytes.size(), survey.last_start, count);
    os_close(games);
    if (e != 0)
        return file_problem(names.games, e);
    auto game = std::make_unique<g30_game>();
    if (count != bytes.size() || decode_g30_record(bytes, *game) != g30_status::ok)
        return damaged(names.games, "the last game (" + std::to_string(survey.games)
                                        + ") does not decode; games are not added to the "
                                          "database");
    return {};
}

void close_retired(void* files) {
    auto& retired = *static_cast<retired_files*>(files);
    if (retired.index.is_open())
        os_close(retired.index);
    if (retired.games.is_open())
        os_close(retired.games);
}

// Closes the old files of a replaced database, on a thread of its own where
// one can be had.
void retire(database_files& db, const os_file& old_index, const os_file& old_games) {
    db.retired.reset();  // the files an earlier volume replaced
    auto retired   = std::make_unique<retired_files>();
    retired->index = old_index;
    retired->games = old_games;
    if (!retired->index.is_open() && !retired->games.is_open())
        return;
    if (!retired->closer.start(&close_retired, retired.get())) {
        close_retired(retired.get());
        return;
    }
    db.retired = std::move(retired);
}

}  // namespace

bool database_exists(const database_names& names) {
    std::int64_t size = 0;
    return os_file_size(names.index, size) == 0 && os_file_size(names.games, size) == 0;
}

open_outcome create_database(database_files& db, const database_names& names) {
    // First both checks, with the old files held open; the old index is
    // locked, so that a database another program writes is left alone.
    os_file old_index;
    os_file old_games;
    open_outcome outcome;
    if (const int e = check_replaceable(names.index, old_index); e != 0)
        outcome = file_problem(names.index, e);
    else if (old_index.is_open() && (outcome.error = os_lock(old_index)) != 0)
        outcome = file_problem(names.index, outcome.error);
    else if (const int g = check_replaceable(names.games, old_games); g != 0)
        outcome = file_problem(names.games, g);
    // The games file is replaced first: a run stopped between the two
    // replacements leaves an index whose entries lie past an empty games
    // file, which a repair cuts back to no game at all.
    if (outcome.problem == open_problem::none) {
        create_writer(db.games_file, names.games);
        if (db.games_file.broken)
            outcome = file_problem(names.games, io_failure.error);
    }
    if (outcome.problem == open_problem::none) {
        create_writer(db.index_file, names.index);
        if (db.index_file.broken)
            outcome = file_problem(names.index, io_failure.error);
        else if ((outcome.error = os_lock(db.index_file.file)) != 0)
            outcome = file_problem(names.index, outcome.error);
    }
    retire(db, old_index, old_games);
    return outcome;
}

open_outcome open_database_to_append(database_files& db, const database_names& names) {
    std::int64_t size = 0;
    if (os_file_size(names.index, size) == ENOENT && os_file_size(names.games, size) == ENOENT)
        return create_database(db, names);
    os_file index;
    os_file games;
    if (const int e = os_open_write(names.index, index); e != 0)
        return file_problem(names.index, e);
    if (const int e = os_lock(index); e != 0) {
        os_close(index);
        return file_problem(names.index, e);
    }
    if (const int e = os_open_write(names.games, games); e != 0) {
        os_close(index);
        return file_problem(names.games, e);
    }
    std::int64_t games_size = 0;
    std::int64_t index_size = 0;
    open_outcome outcome    = check_for_append(names, games_size, index_size);
    if (outcome.problem != open_problem::none) {
        os_close(index);
        os_close(games);
        return outcome;
    }
    start_writer(db.index_file, names.index, index, index_size);
    start_writer(db.games_file, names.games, games, games_size);
    db.games_size     = games_size;
    outcome.appending = true;
    return outcome;
}

void close_database(database_files& db, bool sync) {
    db.retired.reset();
    // The games reach the file before the index entries that end them.
    for (buffered_file* f : {&db.games_file, &db.index_file}) {
        // The writers of a volume that could not be opened were never started.
        if (!f->buffer && !f->file.is_open())
            continue;
        if (sync) {
            flush_writer(*f);
            if (!f->broken && f->file.is_open()) {
                if (const int e = os_sync(f->file); e != 0) {
                    f->broken = true;
                    note_io_failure(*f, e);
                }
            }
        }
        close_writer(*f);
    }
    if (sync && !db.index_file.broken && !db.games_file.broken) {
        if (const int e = os_sync_directory(db.index_file.name); e != 0)
            note_io_failure(db.index_file, e);
    }
}

int learn_stored_games(record_copies& copies, const database_names& names) {
    file_source index;
    file_source games;
    if (const int e = index.open(names.index); e != 0)
        return e;
    if (const int e = games.open(names.games); e != 0)
        return e;
    g30_reader reader;
    reader.start({names.index, names.games}, index, games, games.size());
    g30_slot slot;
    for (;;) {
        switch (reader.next(slot, true)) {
            case g30_step::game:
                if (slot.problem != g30_problem::none)
                    return 0;
                copies.seen_before(slot.bytes);
                break;
            case g30_step::failed:
                return reader.error();
            case g30_step::problem:
            case g30_step::end:
                return 0;
        }
    }
}

}  // namespace konvert
