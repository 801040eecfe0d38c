// libFuzzer target over check_pgn_to_g30 (pgn_to_g30_target.h).
#include <cstddef>
#include <cstdint>

#include "pgn_to_g30_target.h"

// Reads and settles the games of one input in turn, until the input ends or a check fails.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return konvert::fuzz::report(konvert::fuzz::check_pgn_to_g30({data, size}));
}
