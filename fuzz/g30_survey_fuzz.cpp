// libFuzzer target over check_g30_survey (g30_survey_target.h).
#include <cstddef>
#include <cstdint>

#include "g30_survey_target.h"

// Surveys one input split into an index and a games file; an input that does not split returns
// unchecked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return konvert::fuzz::report(konvert::fuzz::check_g30_survey({data, size}));
}
