// The square of the n-th piece in a set of squares: the n-th set bit,
// counted from 0 in the order of the square numbers. A plain form for any
// processor, and on x86-64 the deposit form, which places one bit at the
// n-th set bit of the set in a single instruction (PDEP, part of BMI2). The
// deposit form is fast only on some processors (on AMD's before Zen 3 it
// takes a loop of microcode), so a caller compiles its loop twice, for each
// form, and takes the deposit loop where bit_deposit_fast() says so, once at
// start-up.
#pragma once

#include <bit>
#include <cstdint>

namespace konvert {

// The plain form, without a loop over the bits: the bytes' bit counts, the
// counts up to each byte by one multiplication, the byte that holds the bit
// by a comparison of every byte at once, and the bit within that byte from
// a table.
namespace nth_square_tables {
// nth_in_byte[b][n]: the place of the n-th set bit of the byte b (0 past
// its bits).
inline constexpr auto nth_in_byte = [] {
    struct table {
        std::uint8_t at[256][8];
    } t{};
    for (int b = 0; b < 256; ++b) {
        int n = 0;
        for (int bit = 0; bit < 8; ++bit)
            if ((b >> bit & 1) != 0)
                t.at[b][n++] = static_cast<std::uint8_t>(bit);
    }
    return t;
}();
}  // namespace nth_square_tables

// n is below the number of squares in the set.
constexpr int nth_square_plain(std::uint64_t squares, int n) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    // The bit count of every byte, then the counts up to and including it.
    std::uint64_t x           = squares - ((squares >> 1) & 0x5555555555555555u);
    x                         = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x                         = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    const std::uint64_t up_to = x * ones;
    // The bytes with more bits up to them than n get their top bit (counts
    // are at most 64 and 127 - n at most 127: no byte carries); the first
    // of them holds the bit. The top byte's count is the set's, above n.
    const std::uint64_t above =
        (up_to + static_cast<std::uint64_t>(0x7F - n) * ones) & 0x8080808080808080u;
    const int byte_shift = std::countr_zero(above | std::uint64_t{1} << 63) & ~7;
    const int before     = static_cast<int>((up_to << 8) >> byte_shift & 0xFF);
    const auto byte      = static_cast<std::uint8_t>(squares >> byte_shift);
    return byte_shift + nth_square_tables::nth_in_byte.at[byte][(n - before) & 7];
}

// The deposit form where the compiler can write it. It is written as the
// instruction itself, so that it stands in a loop compiled for any x86-64
// processor; only a loop taken where bit_deposit_fast() holds runs it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(KONVERT_PORTABLE)
#define KONVERT_BIT_DEPOSIT 1
// The loop that runs the deposit form is compiled for the processors that
// have it; those all count bits (POPCNT) and count zeros (TZCNT, LZCNT) in
// one instruction too.
#define KONVERT_BIT_DEPOSIT_TARGET __attribute__((target("popcnt,bmi,bmi2,lzcnt")))

inline int nth_square_deposit(std::uint64_t squares, int n) {
    std::uint64_t bit;
    asm("pdepq %2, %1, %0" : "=r"(bit) : "r"(std::uint64_t{1} << n), "rm"(squares));
    return std::countr_zero(bit);
}
#endif

// Whether the processor runs the deposit form in one fast instruction: it
// has BMI2 (and with it POPCNT, BMI1 and LZCNT), and is not an AMD or Hygon
// processor of a family before Zen 3. False where there is no deposit form.
bool bit_deposit_fast();

}  // namespace konvert
