// The byte scanning on move text: the search for a line's first special
// character and the word marks of 64 characters, in the form the build chose
// and in the portable form, so that the two can be weighed on one machine.
// The figures read as bytes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "base/byte_scan.h"

namespace konvert {
namespace {

using plain_stops = byte_set<'\r', '\n', '(', ')', '{', '}', ';'>;
using separators  = byte_set<' ', '.', ','>;
using specials    = byte_set<'*', '-', '/', '0'>;
using brackets    = byte_set<'['>;

// Lines of move text as a file holds them, each ending in a line feed, and
// room behind the last for a whole block.
std::string move_text_lines() {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "12. Nf3 Nc6 13. Bb5 a6 14. Ba4 Nf6 15. O-O Be7 16. Re1 b5 17. Bb3 d6 18. c3\n";
    return text + std::string(64, ' ');
}

template <bool Portable>
void find_line_ends(benchmark::State& state) {
    const std::string text = move_text_lines();
    const auto* bytes      = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n    = text.size() - 64;
    for (auto _ : state) {
        std::size_t lines = 0;
        for (std::size_t at = 0; at < n;) {
            at += Portable ? portable_scan::find_any<plain_stops>(bytes + at, n - at)
                           : find_any<plain_stops>(bytes + at, n - at);
            ++at;
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(find_line_ends<false>)->Name("find_any/chosen");
BENCHMARK(find_line_ends<true>)->Name("find_any/portable");

template <bool Portable>
void mark_words(benchmark::State& state) {
    const std::string text = move_text_lines();
    const std::size_t n    = text.size() - 64;
    for (auto _ : state) {
        std::uint64_t seen = 0;
        for (std::size_t at = 0; at < n; at += 64) {
            const auto masks =
                Portable ? portable_scan::block_masks<separators, specials, brackets>(
                    text.data() + at, 4)
                         : block_masks<separators, specials, brackets>(text.data() + at, 4);
            seen ^= masks[0] ^ masks[1] ^ masks[2];
        }
        benchmark::DoNotOptimize(seen);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(mark_words<false>)->Name("block_masks/chosen");
BENCHMARK(mark_words<true>)->Name("block_masks/portable");

}  // namespace
}  // namespace konvert
