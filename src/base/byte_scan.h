// Byte scanning: which bytes of a block of text are among a few chosen ones
// (as a mask, bit i for byte i), where the first of them lies in a run, and
// words of text loaded and stored in one byte order. The readers look at
// their text only through these calls, so that this file is the one place
// that knows the processor's vector instructions and its byte order.
//
// The board of the chess rules (64 cells of a byte) is looked at the same way.
//
// Each call has a portable form (eight bytes at a time in plain integer
// operations, which any processor runs) and, where the processor has SSE2
// (every x86-64 processor), a vector form that looks at sixteen bytes in one
// step. A build with KONVERT_PORTABLE defined uses the portable forms
// throughout; both forms give the same results, and the tests compare them.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

// The fast forms: SSE2 steps, and words loaded and stored by plain copies on
// a little-endian processor. Without them every call takes its portable form.
#if defined(__SSE2__) && !defined(KONVERT_PORTABLE)
#define KONVERT_SCAN_SSE2 1
#include <emmintrin.h>
#endif

namespace konvert {

// Byte order. A word of text holds its first byte in its low 8 bits, its
// second in the next 8 and so on, whatever the processor's own order: the
// masks below and the word tricks of the readers rely on it.
namespace portable_scan {

inline std::uint64_t load_word(const void* at) {
    const auto* bytes  = static_cast<const std::uint8_t*>(at);
    std::uint64_t word = 0;
    for (int i = 8; i-- != 0;)
        word = word << 8 | bytes[i];
    return word;
}

inline void store_word(void* at, std::uint64_t word) {
    auto* bytes = static_cast<std::uint8_t*>(at);
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

inline std::uint32_t load_word32(const void* at) {
    const auto* bytes  = static_cast<const std::uint8_t*>(at);
    std::uint32_t word = 0;
    for (int i = 4; i-- != 0;)
        word = word << 8 | bytes[i];
    return word;
}

inline void store_word32(void* at, std::uint32_t word) {
    auto* bytes = static_cast<std::uint8_t*>(at);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

}  // namespace portable_scan

// The 8 bytes at `at` as a word of text.
inline std::uint64_t load_text_word(const void* at) {
#if defined(KONVERT_SCAN_SSE2)
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        return word;
    }
#endif
    return portable_scan::load_word(at);
}

// Stores a word of text as the 8 bytes at `at`.
inline void store_text_word(void* at, std::uint64_t word) {
#if defined(KONVERT_SCAN_SSE2)
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &word, sizeof word);
        return;
    }
#endif
    portable_scan::store_word(at, word);
}

// The same for 4 bytes.
inline std::uint32_t load_text_word32(const void* at) {
#if defined(KONVERT_SCAN_SSE2)
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t word;
        std::memcpy(&word, at, sizeof word);
        return word;
    }
#endif
    return portable_scan::load_word32(at);
}

inline void store_text_word32(void* at, std::uint32_t word) {
#if defined(KONVERT_SCAN_SSE2)
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &word, sizeof word);
        return;
    }
#endif
    portable_scan::store_word32(at, word);
}

// The bits of the first n bytes (n at most 8) of a word of text.
constexpr std::uint64_t first_bytes(std::size_t n) {
    return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
}

// Words as eight bytes side by side: the carries of these operations never
// cross from one byte into the next.
inline constexpr std::uint64_t byte_ones = 0x0101010101010101;
inline constexpr std::uint64_t byte_tops = 0x80 * byte_ones;

// The top bit of every byte of `word` that is 0.
constexpr std::uint64_t zero_byte_tops(std::uint64_t word) {
    constexpr std::uint64_t low7 = 0x7F * byte_ones;
    // A byte of ((word & low7) + low7) | word has its top bit set exactly
    // when that byte of word is not 0.
    return ~(((word & low7) + low7) | word) & byte_tops;
}

// A set of a few bytes, as the tests that tell whether a byte is in it: a
// byte x passes a test when x | set_bits equals value. Two bytes that differ
// in one bit only ("(" and ")", "." and ",") share one test, with that bit in
// set_bits.
struct byte_test {
    std::uint8_t set_bits = 0;
    std::uint8_t value    = 0;
};

template <char... Bytes>
struct byte_set {
    static constexpr std::size_t size = sizeof...(Bytes);
    struct test_list {
        std::array<byte_test, size> tests{};
        std::size_t count = 0;
    };
    static constexpr test_list make_tests() {
        const std::array<std::uint8_t, size> bytes{static_cast<std::uint8_t>(Bytes)...};
        std::array<bool, size> shared{};
        test_list made;
        for (std::size_t i = 0; i < size; ++i) {
            if (shared[i])
                continue;
            byte_test test{0, bytes[i]};
            for (std::size_t j = i + 1; j < size; ++j) {
                const auto bit = static_cast<std::uint8_t>(bytes[i] ^ bytes[j]);
                if (!shared[j] && std::has_single_bit(bit)) {
                    test      = {bit, static_cast<std::uint8_t>(bytes[i] | bit)};
                    shared[j] = true;
                    break;
                }
            }
            made.tests[made.count++] = test;
        }
        return made;
    }
    static constexpr test_list tests = make_tests();

    // Calls f(test) for each test, with the test a constant.
    template <class F>
    [[gnu::always_inline]] static void for_each_test(F&& f) {
        [&]<std::size_t... K>(std::index_sequence<K...>) {
            (f(tests.tests[K]), ...);
        }
        (std::make_index_sequence<tests.count>{});
    }

    static constexpr bool holds(std::uint8_t c) {
        return ((c == static_cast<std::uint8_t>(Bytes)) || ...);
    }
};

// The top bit of every byte of `word` that is in `Set`.
template <class Set>
[[gnu::always_inline]] inline std::uint64_t byte_tops_of(std::uint64_t word) {
    std::uint64_t tops = 0;
    Set::for_each_test([&](byte_test test) {
        tops |= zero_byte_tops((word | test.set_bits * byte_ones) ^ (test.value * byte_ones));
    });
    return tops;
}

// The 8 characters of a word of text with a to z made capitals.
constexpr std::uint64_t upper_ascii_word(std::uint64_t word) {
    const std::uint64_t low7 = word & (0x7F * byte_ones);
    // A top bit set: the character's low 7 bits are at least "a", above "z";
    // a character with its top bit set is no letter.
    const std::uint64_t from_a  = low7 + (0x80 - 'a') * byte_ones;
    const std::uint64_t above_z = low7 + (0x80 - 'z' - 1) * byte_ones;
    const std::uint64_t letters = from_a & ~above_z & ~word & byte_tops;
    return word ^ (letters >> 2);  // the top bit moved to 0x20
}

// The portable forms: eight bytes in one step.
namespace portable_scan {

// Bit i set for byte i of a word whose byte tops (and nothing else) are set:
// the multiplication moves byte i's top bit to bit 56 + i, and no two of the
// products meet.
constexpr unsigned gather_tops(std::uint64_t tops) {
    return static_cast<unsigned>(((tops >> 7) * 0x0102040810204080) >> 56);
}

template <class... Sets>
[[gnu::always_inline]] inline std::array<std::uint64_t, sizeof...(Sets)> block_masks(const char* s,
                                                                                     int blocks) {
    std::array<std::uint64_t, sizeof...(Sets)> masks{};
    for (int w = 0; w < 2 * blocks; ++w) {
        const std::uint64_t word = load_word(s + 8 * w);
        std::size_t k            = 0;
        ((masks[k++] |= std::uint64_t{gather_tops(byte_tops_of<Sets>(word))} << (8 * w)), ...);
    }
    return masks;
}

inline std::uint64_t equal_bytes_64(const std::uint8_t* s, std::uint8_t value) {
    std::uint64_t mask = 0;
    for (int w = 0; w < 8; ++w)
        mask |=
            std::uint64_t{gather_tops(zero_byte_tops(load_word(s + 8 * w) ^ (value * byte_ones)))}
            << (8 * w);
    return mask;
}

template <class Set>
std::size_t find_any(const std::uint8_t* bytes, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        if (const std::uint64_t tops = byte_tops_of<Set>(load_word(bytes + i)); tops != 0)
            return i + static_cast<std::size_t>(std::countr_zero(tops)) / 8;
    for (; i < n; ++i)
        if (Set::holds(bytes[i]))
            return i;
    return n;
}

}  // namespace portable_scan

#if defined(KONVERT_SCAN_SSE2)
// The vector forms: sixteen bytes in one step.
namespace sse2_scan {

template <class Set>
[[gnu::always_inline]] inline unsigned mask_of(__m128i block) {
    __m128i hits = _mm_setzero_si128();
    Set::for_each_test([&](byte_test test) {
        const __m128i seen =
            test.set_bits == 0
                ? block
                : _mm_or_si128(block, _mm_set1_epi8(static_cast<char>(test.set_bits)));
        hits =
            _mm_or_si128(hits, _mm_cmpeq_epi8(seen, _mm_set1_epi8(static_cast<char>(test.value))));
    });
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

template <class... Sets>
[[gnu::always_inline]] inline std::array<std::uint64_t, sizeof...(Sets)> block_masks(const char* s,
                                                                                     int blocks) {
    std::array<std::uint64_t, sizeof...(Sets)> masks{};
    for (int b = 0; b < blocks; ++b) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * b));
        std::size_t k       = 0;
        ((masks[k++] |= std::uint64_t{mask_of<Sets>(block)} << (16 * b)), ...);
    }
    return masks;
}

inline std::uint64_t equal_bytes_64(const std::uint8_t* s, std::uint8_t value) {
    const __m128i pattern = _mm_set1_epi8(static_cast<char>(value));
    std::uint64_t mask    = 0;
    for (int b = 0; b < 4; ++b) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * b));
        mask |=
            std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, pattern)))}
            << (16 * b);
    }
    return mask;
}

template <class Set>
std::size_t find_any(const std::uint8_t* bytes, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        if (const unsigned mask =
                mask_of<Set>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
            mask != 0)
            return i + static_cast<std::size_t>(std::countr_zero(mask));
    for (; i < n; ++i)
        if (Set::holds(bytes[i]))
            return i;
    return n;
}

}  // namespace sse2_scan
namespace chosen_scan = sse2_scan;
#else
namespace chosen_scan = portable_scan;
#endif

// For each of the byte sets `Sets`, the mask of the 16 * blocks characters
// at `s` (blocks 0 to 4) that are in it: bit i for the character s[i], the
// bits from 16 * blocks on 0. All those characters must be readable; each
// is loaded once for all the sets.
template <class... Sets>
[[gnu::always_inline]] inline std::array<std::uint64_t, sizeof...(Sets)> block_masks(const char* s,
                                                                                     int blocks) {
    return chosen_scan::block_masks<Sets...>(s, blocks);
}

// The mask of one set over the 16 characters at `s`.
template <class Set>
[[gnu::always_inline]] inline unsigned mask_16(const char* s) {
    return static_cast<unsigned>(block_masks<Set>(s, 1)[0]);
}

// The mask of the 64 bytes at `s` that equal `value` (known only when the
// program runs, as a cell of a board).
inline std::uint64_t equal_bytes_64(const std::uint8_t* s, std::uint8_t value) {
    return chosen_scan::equal_bytes_64(s, value);
}

// The offset of the first of the n bytes at `bytes` that is in `Set`, n when
// there is none. The scanners look for a few bytes in long runs of text.
template <class Set>
std::size_t find_any(const std::uint8_t* bytes, std::size_t n) {
    return chosen_scan::find_any<Set>(bytes, n);
}

// The same with the bytes named in the call: find_any<'\r', '\n'>(bytes, n).
template <std::uint8_t... Stops>
std::size_t find_any(const std::uint8_t* bytes, std::size_t n) {
    return find_any<byte_set<static_cast<char>(Stops)...>>(bytes, n);
}

}  // namespace konvert
