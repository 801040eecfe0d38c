// One pass over a database for g30dump: the main thread reads the two files
// in batches of games, worker threads decode and write the games of each
// batch, and the main thread puts the batches out in order. With no worker
// thread the main thread does all of it; the output is the same either way.
#pragma once

#include "dump/g30_dump.h"

namespace konvert {

// Checks, decodes and writes the games `options` selects; returns the exit
// code. `workers` is the number of worker threads (0: none).
int dump_database(const dump_options& options, int workers, int out_fd, int err_fd);

}  // namespace konvert
