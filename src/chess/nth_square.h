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

// The plain form: the lowest n squares taken off the set, then its lowest
// square. (Forms without a loop, by the bytes' bit counts, measured slower
// in the replay, where n is mostly small.) n is below the number of squares
// in the set.
constexpr int nth_square_plain(std::uint64_t squares, int n) {
    for (; n > 0; --n)
        squares &= squares - 1;
    return std::countr_zero(squares);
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
