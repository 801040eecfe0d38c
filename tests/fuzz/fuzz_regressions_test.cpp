// Every input a fuzz target once failed on, replayed through the target's own
// entry point in the ordinary build: fuzz/regressions/<target>/ holds them,
// one file each, named after the fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "g30_database_target.h"
#include "g30_decoder_target.h"
#include "g30_query_target.h"
#include "g30_survey_target.h"
#include "move_words_target.h"
#include "pgn_text_target.h"
#include "pgn_to_g30_target.h"
#include "split_loop_target.h"
#include "support/temp_dir.h"

namespace konvert::fuzz {
namespace {

// Ties a directory of stored inputs to the function that checks them. The name also serves as the
// test's name, so it must suit both uses.
struct fuzz_target {
    const char* name;  // the directory under fuzz/regressions
    fuzz_result (*check)(fuzz_bytes);
};

// A target's stored inputs are replayed only if it has an entry here.
const fuzz_target targets[] = {
    {"pgn_text", check_pgn_text},         {"move_words", check_move_words},
    {"pgn_to_g30", check_pgn_to_g30},     {"g30_decoder", check_g30_decoder},
    {"g30_database", check_g30_database}, {"g30_survey", check_g30_survey},
    {"split_loop", check_split_loop},     {"g30_query", check_g30_query},
};

// googletest finds this function through the namespace of fuzz_target, so it has to stay in the
// same one. Without it, failure messages would show the raw bytes of the struct.
void PrintTo(const fuzz_target& target, std::ostream* os) {
    *os << target.name;
}

class fuzz_regressions : public testing::TestWithParam<fuzz_target> {};

TEST_P(fuzz_regressions, every_stored_input_keeps_the_invariants) {
    const fuzz_target& target = GetParam();
    const std::filesystem::path dir =
        std::filesystem::path(KONVERT_SOURCE_DIR) / "fuzz" / "regressions" / target.name;
    // A target without a directory is skipped, not failed.
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "no stored inputs for " << target.name;
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        inputs.push_back(entry.path());
    // An empty directory would otherwise pass without having checked anything.
    if (inputs.empty())
        GTEST_SKIP() << "no stored inputs for " << target.name;
    // The order of a directory_iterator is unspecified; sorting makes each run replay the inputs
    // in the same order.
    std::sort(inputs.begin(), inputs.end());
    for (const std::filesystem::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const std::string bytes = test::read_file(input.string());
        // Passed as pointer and length, so zero bytes inside an input count like others.
        const fuzz_result result =
            target.check({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        // EXPECT lets the remaining inputs run after a failure, and the trace names the file that
        // failed.
        EXPECT_TRUE(result.ok()) << result.failure;
    }
}

INSTANTIATE_TEST_SUITE_P(fuzz, fuzz_regressions, testing::ValuesIn(targets),
                         [](const testing::TestParamInfo<fuzz_target>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
}  // namespace konvert::fuzz
