// The byte scanning: masks and searches of each form against a byte-by-byte
// model, over the byte sets the readers use and sets that pair up bytes.
#include "base/byte_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace konvert {
namespace {

// The sets of the readers, and sets whose bytes differ in one bit (and so
// share a test) or lie at the ends of the byte range.
using plain_stops = byte_set<'\r', '\n', '(', ')', '{', '}', ';'>;
using separators  = byte_set<' ', '.', ','>;
using specials    = byte_set<'*', '-', '/', '0'>;
using single      = byte_set<'['>;
using edges       = byte_set<'\0', '\x7f', '\x80', '\xff'>;
using pairs       = byte_set<'\x01', '\x03', '\x02', '\x40', '\xc0'>;

// Left undefined: only the specialization below, which deduces the bytes from the set's type, can
// be used.
template <class Set>
struct byte_set_bytes;
template <char... Bytes>
struct byte_set_bytes<byte_set<Bytes...>> {
    // The cast matters where char is signed: '\xff' would be -1 there, and becomes 255 as the
    // scanned bytes have it.
    static std::vector<std::uint8_t> bytes() { return {static_cast<std::uint8_t>(Bytes)...}; }
};

// Compares with each listed byte in turn, without shared tests or tables, so that the model stays
// independent of the forms it checks.
template <class Set>
bool model_holds(std::uint8_t c) {
    for (const std::uint8_t b : byte_set_bytes<Set>::bytes())
        if (b == c)
            return true;
    return false;
}

// Bit i stands for s[i]: for the separators, "a.b" gives binary 010, which is 2. `n` may be at
// most 64, since a longer shift of the 64-bit one is undefined.
template <class Set>
std::uint64_t model_mask(const std::uint8_t* s, std::size_t n) {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (model_holds<Set>(s[i]))
            mask |= std::uint64_t{1} << i;
    return mask;
}

// The index of the first byte held by the set; `n` itself when there is none, so an empty range
// gives 0.
template <class Set>
std::size_t model_find(const std::uint8_t* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (model_holds<Set>(s[i]))
            return i;
    return n;
}

// Random text, most of it the set's own bytes and their neighbours in one
// bit (the bytes a shared test must still tell apart); the seed is printed.
template <class Set>
std::vector<std::uint8_t> random_text(std::mt19937& random, std::size_t n) {
    std::vector<std::uint8_t> near;
    // Nine candidates for each byte: itself (bit -1) and the eight that differ from it in one bit.
    // For '(' (0x28), flipping bit 0 gives ')' (0x29), also in plain_stops, while flipping bit 1
    // gives '*' (0x2a), which must be refused.
    for (const std::uint8_t b : byte_set_bytes<Set>::bytes())
        for (int bit = -1; bit < 8; ++bit)
            near.push_back(bit < 0 ? b : static_cast<std::uint8_t>(b ^ (1u << bit)));
    std::vector<std::uint8_t> text(n);
    for (auto& c : text) {
        // About one byte in four is drawn from the whole range, the others from the near ones.
        const unsigned pick = random() % 4;
        c = pick == 0 ? static_cast<std::uint8_t>(random()) : near[random() % near.size()];
    }
    return text;
}

template <class Set>
class byte_scan : public testing::Test {};
using sets = testing::Types<plain_stops, separators, specials, single, edges, pairs>;
class set_names {
  public:
    // GoogleTest passes the index of the type within `sets`, so the names must stay in the order
    // of that list.
    template <class Set>
    static std::string GetName(int i) {
        static const char* const names[] = {"plain_stops", "separators", "specials",
                                            "single",      "edges",      "pairs"};
        return names[i];
    }
};
TYPED_TEST_SUITE(byte_scan, sets, set_names);

TYPED_TEST(byte_scan, block_masks_equal_the_byte_by_byte_masks) {
    using set               = TypeParam;
    // A fixed seed gives the same texts in every run, so a failing round can be repeated.
    constexpr unsigned seed = 15;
    std::mt19937 random(seed);
    for (int round = 0; round < 400; ++round) {
        const std::vector<std::uint8_t> text = random_text<set>(random, 64);
        const auto* s                        = reinterpret_cast<const char*>(text.data());
        SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
        for (int blocks = 1; blocks <= 4; ++blocks) {
            // With fewer than four blocks the model leaves the bits above 16 * blocks at zero, so
            // the equality also demands that nothing past the asked blocks is reported.
            const std::uint64_t expected = model_mask<set>(text.data(), 16 * blocks);
            EXPECT_EQ((block_masks<set>(s, blocks)[0]), expected);
            EXPECT_EQ((portable_scan::block_masks<set>(s, blocks)[0]), expected);
#if defined(KONVERT_SCAN_SSE2)
            EXPECT_EQ((sse2_scan::block_masks<set>(s, blocks)[0]), expected);
#endif
        }
        EXPECT_EQ(mask_16<set>(s), model_mask<set>(text.data(), 16));
        // Several sets in one pass give each set's own mask.
        const auto [mine, other] = block_masks<set, separators>(s, 4);
        // In the run for the separators both sets are the same one, and the two masks must then be
        // equal.
        EXPECT_EQ(mine, model_mask<set>(text.data(), 64));
        EXPECT_EQ(other, model_mask<separators>(text.data(), 64));
    }
}

TYPED_TEST(byte_scan, find_any_finds_the_first_byte_of_the_set_or_gives_the_length) {
    using set               = TypeParam;
    constexpr unsigned seed = 16;
    std::mt19937 random(seed);
    for (int round = 0; round < 200; ++round) {
        // Long runs without the set's bytes, so that whole steps find nothing.
        std::vector<std::uint8_t> text(80, 'x');
        const std::vector<std::uint8_t> mixed = random_text<set>(random, 80);
        // About one place in sixteen takes a mixed byte, some five of the 80; 'x' belongs to none
        // of the sets.
        for (std::size_t i = 0; i < text.size(); ++i)
            if (random() % 16 == 0)
                text[i] = mixed[i];
        SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
        // Twenty starts cover every offset within a block of 16, and the lengths begin at 0 for
        // the empty range. Their random steps of 1 to 5 vary the tail left after whole blocks;
        // bytes of the set beyond `n` must not be found.
        for (std::size_t from = 0; from < 20; ++from)
            for (std::size_t n = 0; from + n <= text.size(); n += 1 + random() % 5) {
                const std::uint8_t* bytes  = text.data() + from;
                const std::size_t expected = model_find<set>(bytes, n);
                ASSERT_EQ(find_any<set>(bytes, n), expected) << "from " << from << " n " << n;
                ASSERT_EQ(portable_scan::find_any<set>(bytes, n), expected);
                // The form that takes the bytes themselves as template arguments is spelled out
                // for this one set and must agree with the form that takes the set.
                if constexpr (std::is_same_v<set, plain_stops>) {
                    ASSERT_EQ((find_any<'\r', '\n', '(', ')', '{', '}', ';'>(bytes, n)), expected);
                }
#if defined(KONVERT_SCAN_SSE2)
                ASSERT_EQ(sse2_scan::find_any<set>(bytes, n), expected);
#endif
            }
    }
}

TEST(equal_bytes, mask_the_bytes_of_one_value_in_every_form) {
    // Boards of a few cell values, each value asked, and values near them.
    constexpr unsigned seed = 17;
    std::mt19937 random(seed);
    for (int round = 0; round < 200; ++round) {
        std::array<std::uint8_t, 64> cells;
        for (auto& c : cells)
            c = static_cast<std::uint8_t>(random() % 3 == 0 ? random() : random() % 16);
        SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
        // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
        // never end.
        for (int value = 0; value < 256; ++value) {
            const auto v           = static_cast<std::uint8_t>(value);
            std::uint64_t expected = 0;
            for (std::size_t i = 0; i < cells.size(); ++i)
                if (cells[i] == v)
                    expected |= std::uint64_t{1} << i;
            ASSERT_EQ(equal_bytes_64(cells.data(), v), expected) << "value " << value;
            ASSERT_EQ(portable_scan::equal_bytes_64(cells.data(), v), expected);
#if defined(KONVERT_SCAN_SSE2)
            ASSERT_EQ(sse2_scan::equal_bytes_64(cells.data(), v), expected);
#endif
        }
    }
}

TEST(text_words, hold_the_first_byte_in_the_low_bits_in_every_form) {
    const char text[]            = "abcdefgh";
    const std::uint64_t expected = 0x6867666564636261;  // "h" in the top byte, "a" in the low one
    EXPECT_EQ(load_text_word(text), expected);
    EXPECT_EQ(portable_scan::load_word(text), expected);
    // The 32-bit load takes the first four characters only: "d" (0x64) is in its top byte.
    EXPECT_EQ(load_text_word32(text), 0x64636261u);
    EXPECT_EQ(portable_scan::load_word32(text), 0x64636261u);

    char stored[8] = {};
    store_text_word(stored, expected);
    EXPECT_EQ(std::string(stored, 8), "abcdefgh");
    // The low byte 0x38 is "8" and goes first, so the digits come out in falling order.
    portable_scan::store_word(stored, 0x3132333435363738);
    EXPECT_EQ(std::string(stored, 8), "87654321");
    // A 32-bit store replaces four characters and must leave the last four, "4321", as they were.
    store_text_word32(stored, 0x5a595857);
    EXPECT_EQ(std::string(stored, 8), "WXYZ4321");
    portable_scan::store_word32(stored, 0x64636261);
    EXPECT_EQ(std::string(stored, 8), "abcd4321");

    // The first n characters of a word, whatever the processor's order.
    for (std::size_t n = 0; n <= 8; ++n) {
        char kept[8] = {};
        // With n = 3 the mask keeps "abc" and the other five bytes become zero. The ends count
        // too: n = 0 must clear the whole word and n = 8 must keep it all.
        store_text_word(kept, expected & first_bytes(n));
        EXPECT_EQ(std::string(kept, n), std::string(text, n));
        EXPECT_EQ(std::string(kept + n, 8 - n), std::string(8 - n, '\0'));
    }
}

TEST(text_words, upper_case_and_zero_bytes_for_every_byte_value) {
    // Every byte value at every place of a word, beside neighbours that
    // would carry into it if a carry crossed bytes.
    for (int place = 0; place < 8; ++place)
        for (int value = 0; value < 256; ++value)
            for (const std::uint8_t neighbour : {0x00, 0x7A, 0xFF}) {
                std::array<std::uint8_t, 8> bytes;
                // The other seven bytes all hold the neighbour; with 0x00 they are zero bytes
                // themselves and must be marked as well.
                bytes.fill(neighbour);
                bytes[static_cast<std::size_t>(place)] = static_cast<std::uint8_t>(value);
                const std::uint64_t word               = load_text_word(bytes.data());

                std::array<std::uint8_t, 8> upper;
                store_text_word(upper.data(), upper_ascii_word(word));
                std::uint64_t zero_tops = 0;
                for (std::size_t i = 0; i < 8; ++i) {
                    const std::uint8_t c = bytes[i];
                    // Only 'a' to 'z' change: 0x61 becomes 0x41, but 0xE1, the same low seven bits
                    // under a set top bit, stays.
                    ASSERT_EQ(upper[i], c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c)
                        << "byte " << value << " at " << place;
                    // A zero byte is marked by the top bit of its own byte: one at place 2 gives
                    // 0x800000.
                    if (c == 0)
                        zero_tops |= std::uint64_t{0x80} << (8 * i);
                }
                ASSERT_EQ(zero_byte_tops(word), zero_tops) << "byte " << value << " at " << place;
                // Gathering packs the eight top bits into one bit per byte, the layout of the
                // model's mask: 0x800000 becomes 0x04.
                ASSERT_EQ(portable_scan::gather_tops(zero_tops),
                          model_mask<byte_set<'\0'>>(bytes.data(), 8));
            }
}

}  // namespace
}  // namespace konvert
