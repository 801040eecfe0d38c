// libFuzzer target over check_split_loop (split_loop_target.h).
#include <cstddef>
#include <cstdint>

#include "split_loop_target.h"

// Runs one input through both loops, its hash giving parts of 16 to 415 bytes and 1 to 4 workers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return konvert::fuzz::report(konvert::fuzz::check_split_loop({data, size}));
}
