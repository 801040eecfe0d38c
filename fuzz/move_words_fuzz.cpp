// libFuzzer target over check_move_words (move_words_target.h).
#include <cstddef>
#include <cstdint>

#include "move_words_target.h"

// Plays the words of one input on a cleared game, as the check's static buffers outlive each call.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return konvert::fuzz::report(konvert::fuzz::check_move_words({data, size}));
}
