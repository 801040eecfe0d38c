// Test helper: g30dump run in-process as its main runs it, with standard
// output and error collected through files. Header-only.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dump/g30_dump.h"
#include "support/temp_dir.h"

namespace konvert::test {

struct dump_result {
    int exit_code = -1;
    std::string out, err;
};

// With `merged`, both go to one file, as on a terminal, and `out` holds it.
inline dump_result run_dump(const temp_dir& dir, std::vector<std::string> args,
                            bool merged = false) {
    dump_result r;
    const std::string out_name = dir / "stdout", err_name = dir / "stderr";
    const int out = ::open(out_name.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_APPEND, 0644);
    const int err =
        merged ? out : ::open(err_name.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_APPEND, 0644);
    r.exit_code = run_g30dump(args, out, err);
    ::close(out);
    if (!merged)
        ::close(err);
    r.out = read_file(out_name);
    r.err = merged ? "" : read_file(err_name);
    return r;
}

}  // namespace konvert::test
