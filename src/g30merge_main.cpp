// g30merge: joins G30 databases into a new one.
#include <string>
#include <vector>

#include "merge/g30_merge.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return konvert::run_g30merge(args, 1, 2);
}
