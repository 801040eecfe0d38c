// The big corpus files for the tests that use one (KONVERT_BIG_TESTS=0 leaves
// them out): each is decompressed from the shared corpus into the test's own
// directory.
// Header-only.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace konvert::test {

// Decompresses corpus/big/`name`.pgn.xz into `dir` and gives the PGN file's
// path; empty, with `why` saying so, when the big tests are left out or the
// file or xz is missing.
inline std::string big_corpus_file(const temp_dir& dir, const std::string& name, std::string& why) {
    const char* big = std::getenv("KONVERT_BIG_TESTS");
    if (big != nullptr && std::string(big) == "0") {
        why = "KONVERT_BIG_TESTS=0 leaves out the big file " + name;
        return {};
    }
    const std::string packed = std::string(KONVERT_SHARED_DIR) + "/corpus/big/" + name + ".pgn.xz";
    if (!std::filesystem::exists(packed)) {
        why = "the big file is not here: " + packed;
        return {};
    }
    const std::string file    = dir / (name + ".pgn");
    const std::string command = "xz -dc '" + packed + "' > '" + file + "'";
    if (std::system(command.c_str()) != 0) {
        why = "could not decompress " + packed + " (is xz installed?)";
        return {};
    }
    return file;
}

}  // namespace konvert::test
