// Repairing a database that a stopped run left: its torn end is cut back to
// the last complete game, in place. Damage anywhere else is only reported.
#pragma once

#include <string>

namespace konvert {

// Repairs the database `name` (as g30dump names databases). What was kept
// and dropped goes to `out_fd` as one line, problems and failures to
// `err_fd`. Returns g30dump's exit code: 0 repaired or already sound, 1
// damage that is not a torn end (nothing changed), 66 a file missing, 73 a
// file that cannot be written, 74 a failed read or write, 75 the database
// locked by a run that writes it.
int repair_g30_database(const std::string& name, int out_fd, int err_fd);

}  // namespace konvert
