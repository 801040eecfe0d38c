// Test helper: the PGN files of the shared real corpus. Header-only.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace konvert::test {

inline std::string real_corpus_dir() {
    return std::string(KONVERT_SHARED_DIR) + "/corpus/real";
}

// The paths of its PGN files, sorted; none when the corpus is absent.
inline std::vector<std::string> real_corpus_files() {
    std::vector<std::string> files;
    std::error_code absent;
    for (const auto& entry : std::filesystem::directory_iterator(real_corpus_dir(), absent))
        if (entry.path().extension() == ".pgn")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace konvert::test
