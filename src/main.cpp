// konvert: converts a PGN file into a new G30 database.
#include <string>
#include <vector>

#include "driver/conversion_run.h"
#include "driver/exit_status.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return konvert::process_exit_code(konvert::run_conversion(args));
}
