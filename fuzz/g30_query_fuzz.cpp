// libFuzzer target over check_g30_query (g30_query_target.h).
#include <cstddef>
#include <cstdint>

#include "g30_query_target.h"

// Runs one input through a query parser chosen by its first byte; an empty input returns before
// either parser is called.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return konvert::fuzz::report(konvert::fuzz::check_g30_query({data, size}));
}
