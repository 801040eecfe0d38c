// The conversion run: the start-up lines, the two names, the opening of the
// PGN file and the creation of the database, the game loop with its stop
// tests and progress line, the log of omitted games, and closing.
#pragma once

#include <string>
#include <vector>

#include "driver/exit_status.h"

namespace konvert {

// Runs konvert with the command-line arguments (without the program's name),
// on standard input, output and error.
run_result run_conversion(const std::vector<std::string>& args);

}  // namespace konvert
