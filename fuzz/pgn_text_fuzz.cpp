// libFuzzer target over check_pgn_text (pgn_text_target.h).
#include <cstddef>
#include <cstdint>

#include "pgn_text_target.h"

// Reads one input twice and compares the results, with line length and small buffer picked by the
// input's hash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return konvert::fuzz::report(konvert::fuzz::check_pgn_text({data, size}));
}
