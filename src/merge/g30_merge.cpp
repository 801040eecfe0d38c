// Joining databases: every input is checked at its end first (entries
// rising, the last one the games file's length), then the new database is
// created as konvert creates one and each input's games bytes are copied,
// followed by its index entries shifted by the games before it.
#include "merge/g30_merge.h"

#include <cerrno>
#include <string_view>

#include "driver/database_open.h"
#include "files/file_names.h"
#include "dump/g30_files.h"
#include "files/buffered_file.h"
#include "files/file_source.h"
#include "g30/g30_survey.h"
#include "platform/os_file.h"

namespace konvert {

namespace {

constexpr std::string_view usage =
    "Usage: g30merge NEW DATABASE...\n"
    "       g30merge --help | --version\n"
    "\n"
    "Writes the games of the G30 databases DATABASE..., in the order given, into the\n"
    "new database NEW (NEW.I30 and NEW.G30, named as konvert names a database: the\n"
    "bare name upper-cased). The games bytes are copied and the index entries\n"
    "shifted; nothing is decoded. An existing NEW is replaced, a write-protected one\n"
    "is not. Each input must be sound at its end; NEW must not be one of them.\n"
    "\n"
    "Exit codes: 0 done, 1 an input is damaged or needs repair, 2 wrong command\n"
    "line, 66 an input missing or unreadable, 73 NEW cannot be created, 74 read or\n"
    "write error (or more than 2 GiB of games), 75 another program is writing NEW,\n"
    "77 NEW is one of the inputs.\n";

constexpr std::string_view version_line = "g30merge 1.0.0 - joins G30 databases into a new one\n";

constexpr std::int64_t max_games_size = 0x7FFFFFFF;  // offsets are signed 32-bit numbers

void put(int fd, std::string_view text) {
    os_file file{fd};
    std::size_t written = 0;
    static_cast<void>(os_write(file, text.data(), text.size(), written));
}

void failure(int err_fd, const std::string& file, std::string_view reason) {
    put(err_fd, "g30merge: " + file + ": " + std::string(reason) + "\n");
}

struct merge_input {
    g30_names names;
    std::int64_t games      = 0;
    std::int64_t games_size = 0;
};

// Checks one input; 0 or the exit code.
int check_input(merge_input& input, int err_fd) {
    file_source index;
    std::int64_t games_size = 0;
    int e                   = index.open(input.names.index);
    if (e != 0) {
        failure(err_fd, input.names.index, error_text(e));
        return merge_no_file;
    }
    if ((e = file_open_error(input.names.games)) != 0
        || (e = os_file_size(input.names.games, games_size)) != 0) {
        failure(err_fd, input.names.games, error_text(e));
        return merge_no_file;
    }
    class no_bytes final : public byte_source {
      public:
        int read(void*, std::size_t, std::size_t& count) override {
            count = 0;
            return 0;
        }
    } none;
    g30_survey survey;
    if ((e = survey_g30_database(index, index.size(), none, games_size, false, survey)) != 0) {
        failure(err_fd, input.names.index, error_text(e));
        return merge_io_error;
    }
    if (survey.damage != g30_damage::none) {
        failure(err_fd, input.names.index,
                "the database is damaged (g30dump --check lists "
                "the problems)");
        return merge_not_sound;
    }
    if (survey.needs_repair()) {
        failure(err_fd, input.names.index,
                "the database ends in a game that is not complete; "
                "repair it with g30dump --repair first");
        return merge_not_sound;
    }
    input.games      = survey.games;
    input.games_size = games_size;
    return 0;
}

// Copies the games file of `input` to the new database's; 0 or the error
// number of the read.
int copy_games(database_files& db, const merge_input& input) {
    std::uint8_t block[1 << 16];
    file_source games;
    if (const int e = games.open(input.names.games); e != 0)
        return e;
    for (;;) {
        std::size_t count = 0;
        if (const int e = games.read(block, sizeof block, count); e != 0)
            return e;
        if (count == 0)
            break;
        buf_write_bytes(db.games_file, block, count);
    }
    flush_writer(db.games_file);
    return 0;
}

// Copies the index entries of `input` after the first, each plus `shift`;
// 0 or the error number of the read.
int copy_entries(database_files& db, const merge_input& input, std::int64_t shift) {
    std::uint8_t block[1 << 16];
    file_source index;
    if (const int e = index.open(input.names.index); e != 0)
        return e;
    std::int64_t at = 0;
    for (;;) {
        std::size_t count = 0;
        if (const int e = index.read(block, sizeof block - sizeof block % 4, count); e != 0)
            return e;
        if (count == 0)
            break;
        for (std::size_t i = 0; i + 4 <= count; i += 4, at += 4) {
            if (at == 0)
                continue;  // the first entry, 0, is the new database's own
            const std::int64_t entry = (std::int64_t{block[i]} << 24) | (block[i + 1] << 16)
                                       | (block[i + 2] << 8) | block[i + 3];
            buf_write_long(db.index_file,
                           static_cast<std::int32_t>(static_cast<std::uint32_t>(entry + shift)));
        }
    }
    return 0;
}

// Copies the games file of `input`, then its entries after the first, each
// plus `shift`. The games go first, so that a stopped merge leaves a
// database that a repair cuts back to its complete games.
int copy_input(database_files& db, const merge_input& input, std::int64_t shift,
               std::string& failed_file) {
    failed_file = input.names.games;
    if (const int e = copy_games(db, input); e != 0 || db.games_file.broken)
        return e;
    failed_file = input.names.index;
    return copy_entries(db, input, shift);
}

// The names of the command line; false when the run ends there with
// `code` (help, version or a usage error).
bool take_arguments(const std::vector<std::string>& args, int out_fd, int err_fd,
                    std::vector<std::string>& names, int& code) {
    bool names_only = false;
    for (const std::string& arg : args) {
        if (!names_only && (arg == "--help" || arg == "-h")) {
            put(out_fd, usage);
            code = merge_done;
            return false;
        }
        if (!names_only && arg == "--version") {
            put(out_fd, version_line);
            code = merge_done;
            return false;
        }
        if (!names_only && arg == "--") {
            names_only = true;
            continue;
        }
        if (!names_only && arg.size() > 1 && arg[0] == '-') {
            put(err_fd, "g30merge: unknown option: " + arg + "\n" + std::string(usage));
            code = merge_usage;
            return false;
        }
        names.push_back(arg);
    }
    if (names.size() < 2) {
        put(err_fd, "g30merge: needs the new database and at least one database to read\n"
                        + std::string(usage));
        code = merge_usage;
        return false;
    }
    return true;
}

// The new database is named as konvert names one.
database_names target_names(std::string target) {
    std::string dir;
    strip_extension(target);
    split_path(target, dir);
    return {dir + target + ".I30", dir + target + ".G30"};
}

// Checks the inputs (the names after the first), none of which may be the
// new database; 0 or the exit code.
int check_inputs(const std::vector<std::string>& names, const database_names& out_names, int err_fd,
                 std::vector<merge_input>& inputs) {
    std::int64_t total = 0;
    for (std::size_t i = 1; i < names.size(); ++i) {
        merge_input input;
        input.names = g30_database_names(names[i]);
        for (const std::string* file : {&input.names.index, &input.names.games}) {
            if (would_replace(*file, out_names.index) || would_replace(*file, out_names.games)) {
                failure(err_fd, *file,
                        "is an input of the merge; the new database may not "
                        "replace it");
                return merge_is_an_input;
            }
        }
        if (const int e = check_input(input, err_fd); e != 0)
            return e;
        total += input.games_size;
        inputs.push_back(input);
    }
    if (total > max_games_size) {
        failure(err_fd, out_names.games,
                "the games of the databases take " + std::to_string(total)
                    + " bytes; a database holds at most " + std::to_string(max_games_size));
        return merge_io_error;
    }
    return 0;
}

// Creates the new database and copies the inputs into it; the exit code.
int write_merged(const std::vector<merge_input>& inputs, const database_names& out_names,
                 int out_fd, int err_fd) {
    reset_io_state();
    database_files db;
    const open_outcome opened = create_database(db, out_names);
    if (opened.problem != open_problem::none) {
        if (opened.problem == open_problem::locked) {
            failure(err_fd, opened.file,
                    "the database is being written by another program; "
                    "try again when it has finished");
            return merge_locked;
        }
        failure(err_fd, opened.file, error_text(opened.error));
        return merge_not_created;
    }
    buf_write_long(db.index_file, 0);
    std::int64_t shift = 0;
    std::int64_t games = 0;
    int read_error     = 0;
    std::string failed_file;
    for (const merge_input& input : inputs) {
        read_error = copy_input(db, input, shift, failed_file);
        if (read_error != 0 || io_failure.failed)
            break;
        shift += input.games_size;
        games += input.games;
    }
    close_database(db, false);
    if (read_error != 0) {
        failure(err_fd, failed_file, error_text(read_error));
        return merge_io_error;
    }
    if (io_failure.failed) {
        failure(err_fd, io_failure.file, error_text(io_failure.error));
        return merge_io_error;
    }
    put(out_fd, out_names.index + ": " + std::to_string(games) + (games == 1 ? " game" : " games")
                    + " from " + std::to_string(inputs.size())
                    + (inputs.size() == 1 ? " database\n" : " databases\n"));
    return merge_done;
}

}  // namespace

int run_g30merge(const std::vector<std::string>& args, int out_fd, int err_fd) {
    std::vector<std::string> names;
    if (int code = 0; !take_arguments(args, out_fd, err_fd, names, code))
        return code;
    const database_names out_names = target_names(names[0]);
    std::vector<merge_input> inputs;
    if (const int code = check_inputs(names, out_names, err_fd, inputs); code != 0)
        return code;
    return write_merged(inputs, out_names, out_fd, err_fd);
}

}  // namespace konvert
