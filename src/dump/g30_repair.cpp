// Cutting a torn end back to the last complete game.
#include "dump/g30_repair.h"

#include <cerrno>
#include <string_view>

#include "dump/g30_dump.h"
#include "dump/g30_files.h"
#include "files/file_source.h"
#include "g30/g30_survey.h"
#include "platform/os_file.h"

namespace konvert {

namespace {

void put(int fd, std::string_view text) {
    os_file file{fd};
    std::size_t written = 0;
    static_cast<void>(os_write(file, text.data(), text.size(), written));
}

void failure(int err_fd, const std::string& file, std::string_view reason) {
    put(err_fd, "g30dump: " + file + ": " + std::string(reason) + "\n");
}

std::string count_of(std::int64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The line about damage that is not a torn end.
std::string damage_line(const g30_names& names, const g30_survey& s) {
    std::string line = "g30dump: ";
    switch (s.damage) {
        case g30_damage::none:
            break;
        case g30_damage::first_entry:
            line +=
                names.index + ": byte 0: the first entry is " + std::to_string(s.value) + ", not 0";
            break;
        case g30_damage::entry_order:
            line += names.index + ": game " + std::to_string(s.game) + ", byte "
                    + std::to_string(s.offset) + ": the game's entry is " + std::to_string(s.value)
                    + ", not above the entry before it (" + std::to_string(s.limit) + ")";
            break;
        case g30_damage::too_long:
            line += names.index + ": game " + std::to_string(s.game) + ", byte "
                    + std::to_string(s.offset) + ": the game is " + std::to_string(s.value)
                    + " bytes long; a record has at most " + std::to_string(s.limit);
            break;
        case g30_damage::undecodable:
            line += names.games + ": game " + std::to_string(s.game) + ", byte "
                    + std::to_string(s.offset) + ": " + std::string(g30_status_text(s.status));
            break;
    }
    return line + "\n";
}

// What the cut drops, for the report.
std::string dropped_text(const g30_survey& s) {
    std::string text;
    const auto add = [&text](const std::string& part) {
        text += text.empty() ? part : ", " + part;
    };
    if (s.entries_dropped != 0)
        add(count_of(s.entries_dropped, "index entry", "index entries") + " of games not complete");
    if (s.torn_entry)
        add("a torn entry of " + count_of(s.index_size % 4, "byte", "bytes"));
    if (s.no_first_entry && !s.torn_entry)
        add("an empty index (its first entry is written again)");
    if (s.games_size > s.games_end)
        add(count_of(s.games_size - s.games_end, "byte", "bytes")
            + " of games after the last complete game");
    return text;
}

// Cuts the index first: should the repair itself be stopped, the index never
// names more than the games file holds.
int cut(const g30_names& names, const g30_survey& s, const os_file& index_lock,
        std::string& failed_file) {
    failed_file = names.index;
    if (s.no_first_entry) {
        if (const int e = os_truncate(names.index, 0); e != 0)
            return e;
        os_file index;
        if (const int e = os_open_write(names.index, index); e != 0)
            return e;
        static constexpr unsigned char zero[4] = {0, 0, 0, 0};
        std::size_t written                    = 0;
        int e                                  = os_write(index, zero, sizeof zero, written);
        if (e == 0)
            e = os_sync(index);
        if (const int c = os_close(index); e == 0)
            e = c;
        if (e != 0)
            return e;
    } else if (const int e = os_truncate(names.index, 4 * (s.games + 1)); e != 0) {
        return e;
    }
    if (const int e = os_sync(index_lock); e != 0)
        return e;
    failed_file = names.games;
    if (const int e = os_truncate(names.games, s.games_end); e != 0)
        return e;
    // The repaired lengths are made durable, the index's above.
    os_file games;
    if (const int e = os_open_write(names.games, games); e != 0)
        return e;
    const int e = os_sync(games);
    os_close(games);
    return e;
}

// Opens both files for writing and locks the index, before anything is
// read: a repair never works beside a run that writes. A file found
// missing may be created empty (said in `created`, for the report). False
// when the repair cannot go on, with the exit code in `code`.
bool open_for_repair(const g30_names& names, os_file& index_lock, std::string& created, int err_fd,
                     int& code) {
    os_file games_write;
    for (const std::string* file : {&names.index, &names.games}) {
        os_file& f = file == &names.index ? index_lock : games_write;
        int e      = os_open_write(*file, f);
        // A run that replaces a database replaces the games file first, then
        // the index; stopped in between, it leaves one of them missing. With
        // no game in the games file, a missing index is an empty one; a
        // missing games file holds no game, whatever the index names.
        std::int64_t games_size = -1;
        if (e == ENOENT
            && (file == &names.games
                || (os_file_size(names.games, games_size) == 0 && games_size == 0))) {
            e = os_create(*file, f);
            if (e == 0)
                created += "; " + *file + " was missing and is created empty";
        }
        if (e != 0) {
            if (index_lock.is_open())
                os_close(index_lock);
            failure(err_fd, *file, error_text(e));
            code = e == ENOENT ? dump_no_file : dump_not_writable;
            return false;
        }
        if (file == &names.index && os_lock(index_lock) != 0) {
            os_close(index_lock);
            failure(err_fd, *file,
                    "the database is being written by another program; try again "
                    "when it has finished");
            code = dump_locked;
            return false;
        }
    }
    os_close(games_write);
    return true;
}

// Surveys both files, the games decoded; 0 or the error number of the
// file named in `failed_file`.
int survey_files(const g30_names& names, g30_survey& survey, std::string& failed_file) {
    file_source index;
    file_source games;
    failed_file = names.index;
    int e       = index.open(names.index);
    if (e == 0) {
        failed_file = names.games;
        e           = games.open(names.games);
    }
    if (e == 0) {
        failed_file = names.games;
        e           = survey_g30_database(index, index.size(), games, games.size(), true, survey);
    }
    return e;
}

}  // namespace

int repair_g30_database(const std::string& name, int out_fd, int err_fd) {
    const g30_names names = g30_database_names(name);
    os_file index_lock;
    std::string created;  // for the report: a file found missing
    if (int code = 0; !open_for_repair(names, index_lock, created, err_fd, code))
        return code;
    int result = dump_sound;
    g30_survey survey;
    std::string failed_file;
    int e = survey_files(names, survey, failed_file);
    if (e != 0) {
        failure(err_fd, failed_file, error_text(e));
        result = dump_io_error;
    } else if (survey.damage != g30_damage::none) {
        put(err_fd, damage_line(names, survey));
        put(err_fd,
            "g30dump: " + names.index + ": the damage is not a torn end; nothing was changed\n");
        result = dump_problems;
    } else if (survey.sound()) {
        put(out_fd, names.index + ": sound, " + count_of(survey.games, "game", "games")
                        + "; nothing to repair" + created + "\n");
    } else if ((e = cut(names, survey, index_lock, failed_file)) != 0) {
        failure(err_fd, failed_file, error_text(e));
        result = dump_io_error;
    } else {
        put(out_fd, names.index + ": repaired: kept " + count_of(survey.games, "game", "games")
                        + " (" + count_of(survey.games_end, "byte", "bytes")
                        + " of games); dropped " + dropped_text(survey) + created + "\n");
    }
    os_close(index_lock);
    return result;
}

}  // namespace konvert
