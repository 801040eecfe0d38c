// g30dump: checks a G30 database and exports its games.
#include <string>
#include <vector>

#include "dump/g30_dump.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return konvert::run_g30dump(args, 1, 2);
}
